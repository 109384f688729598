// The constraints of one part of a partition of the assignments: rows held
// to a column (forced) and cells a row may not take (forbidden), laid out
// for a search over the part. Filled afresh for each part from the lists
// the part shares with its ancestors (best_assignments.cpp), so that no
// part copies the costs or its ancestors' constraints.
//
// Invariant: a forced row's column is forced too, and no forbidden cell
// lies on a forced row's column for another row that matters (the search
// never visits forced rows or columns).
#ifndef COOPT_PART_CONSTRAINTS_H
#define COOPT_PART_CONSTRAINTS_H

#include <cstddef>
#include <vector>

namespace coopt {

class PartConstraints {
 public:
  void reset(int rows, int columns) {
    forced_row_.assign(static_cast<std::size_t>(rows), 0);
    forced_column_.assign(static_cast<std::size_t>(columns), 0);
    row_head_.assign(static_cast<std::size_t>(rows), -1);
    column_head_.assign(static_cast<std::size_t>(columns), -1);
    cells_.clear();
  }

  void force(int row, int column) {
    forced_row_[row] = 1;
    forced_column_[column] = 1;
  }

  // force(rows[q], column_of_row[rows[q]]) for q < count, through locals:
  // the flags' stores are chars, which the compiler must assume alias the
  // vectors and the count, reloading them at every step otherwise.
  void force_rows(const int* rows, int count, const int* column_of_row) {
    char* forced_row = forced_row_.data();
    char* forced_column = forced_column_.data();
    for (int q = 0; q < count; q++) {
      const int r = rows[q];
      forced_row[r] = 1;
      forced_column[column_of_row[r]] = 1;
    }
  }

  void forbid(int row, int column) {
    const int k = static_cast<int>(cells_.size());
    cells_.push_back({row, column, row_head_[row], column_head_[column]});
    row_head_[row] = k;
    column_head_[column] = k;
  }

  bool forced_row(int row) const { return forced_row_[row] != 0; }
  bool forced_column(int column) const { return forced_column_[column] != 0; }

  // Calls f(column) for each column forbidden to row (repeats possible).
  template <class F>
  void for_each_forbidden_in_row(int row, F f) const {
    for (int k = row_head_[row]; k >= 0; k = cells_[k].next_in_row) f(cells_[k].column);
  }
  // Calls f(row) for each row that may not take column.
  template <class F>
  void for_each_forbidden_in_column(int column, F f) const {
    for (int k = column_head_[column]; k >= 0; k = cells_[k].next_in_column) f(cells_[k].row);
  }

 private:
  struct Cell {
    int row;
    int column;
    int next_in_row;
    int next_in_column;
  };
  std::vector<char> forced_row_;
  std::vector<char> forced_column_;
  std::vector<int> row_head_;     // first forbidden cell of each row, -1 for none
  std::vector<int> column_head_;  // first forbidden cell of each column
  std::vector<Cell> cells_;
};

}  // namespace coopt

#endif
