// make_matrix <rows> <columns> <kind> <seed> <path>: a cost matrix file.
// kinds: int100 (integers 0-99), int100000 (integers 0-99999), real
// (uniform in [0,1), written with 17 significant digits, so read back
// exactly), decimal (k / 100 for k uniform in 0-9999, written with its two
// decimals, as 37.05), machol (Machol-Wien: (i + 1) * (j + 1), seed unused),
// euclid (the distances between rows' and columns' points drawn uniformly
// in the unit square, as trackers and matchers pair detections: 17
// significant digits).
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>
#include <vector>

int main(int argc, char** argv) {
  if (argc != 6) {
    std::fprintf(stderr,
                 "usage: make_matrix <rows> <columns> <int100|int100000|real|decimal|machol|euclid> <seed> "
                 "<path>\n");
    return 1;
  }
  const int rows = std::atoi(argv[1]);
  const int columns = std::atoi(argv[2]);
  const std::string kind = argv[3];
  if (kind != "int100" && kind != "int100000" && kind != "real" && kind != "decimal" &&
      kind != "machol" && kind != "euclid") {
    std::fprintf(stderr, "make_matrix: unknown kind %s\n", kind.c_str());
    return 1;
  }
  std::mt19937_64 random(std::strtoull(argv[4], nullptr, 10));
  FILE* out = std::fopen(argv[5], "w");
  if (out == nullptr) return 1;
  std::fprintf(out, "%d %d\n", rows, columns);
  std::uniform_real_distribution<double> unit(0.0, 1.0);
  // The points of the euclid kind: rows' first, then columns'.
  std::vector<double> x;
  std::vector<double> y;
  if (kind == "euclid") {
    for (int k = 0; k < rows + columns; k++) {
      x.push_back(unit(random));
      y.push_back(unit(random));
    }
  }
  for (int i = 0; i < rows; i++) {
    for (int j = 0; j < columns; j++) {
      if (kind == "real") {
        std::fprintf(out, "%.17g ", unit(random));
      } else if (kind == "decimal") {
        const unsigned long long hundredths = random() % 10000;
        std::fprintf(out, "%llu.%02llu ", hundredths / 100, hundredths % 100);
      } else if (kind == "euclid") {
        std::fprintf(out, "%.17g ", std::hypot(x[i] - x[rows + j], y[i] - y[rows + j]));
      } else if (kind == "machol") {
        std::fprintf(out, "%lld ", static_cast<long long>(i + 1) * (j + 1));
      } else {
        std::fprintf(out, "%llu ", static_cast<unsigned long long>(random() % (kind == "int100" ? 100 : 100000)));
      }
    }
    std::fputc('\n', out);
  }
  return std::fclose(out) == 0 ? 0 : 1;
}
