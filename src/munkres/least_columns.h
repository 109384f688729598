// A row's few least columns, kept in order while its columns are offered
// one by one.
#ifndef COOPT_LEAST_COLUMNS_H
#define COOPT_LEAST_COLUMNS_H

namespace coopt {

// Offers column j of row to listed[0..count), the columns of the least
// values so far in ascending order of value, at most capacity of them.
// Columns offered in ascending order keep that order among equal values
// (a new one goes after its equals). Returns the new count.
inline int offer_least_column(const double* row, int j, int* listed, int count, int capacity) {
  const double x = row[j];
  if (count == capacity && !(x < row[listed[count - 1]])) return count;
  int at = count < capacity ? count++ : capacity - 1;
  while (at > 0 && x < row[listed[at - 1]]) {
    listed[at] = listed[at - 1];
    at--;
  }
  listed[at] = j;
  return count;
}

}  // namespace coopt

#endif
