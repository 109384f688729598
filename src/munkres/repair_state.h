// The state that an enumeration re-solve adds to the step engine, kept
// apart from the engine's own: the row whose known columns may never be
// primed, the adjustment budget after which no repair can come back at the
// optimal cost, and the rows and columns whose cells the re-solve changed
// (so that only those are restored afterwards).
#ifndef COOPT_REPAIR_STATE_H
#define COOPT_REPAIR_STATE_H

#include <vector>

namespace coopt {

struct RepairState {
  // The row whose excluded columns (flagged per column) may never be primed.
  int excluded_row = -1;
  std::vector<char> excluded;
  // The sum of adjustments beyond which no repair prices equal to the
  // optimum (negative when not in use), and the sum so far.
  double cutoff = -1.0;
  double adjusted_total = 0.0;
  std::vector<char> row_touched;
  std::vector<char> column_touched;
  std::vector<int> touched_rows;
  std::vector<int> touched_columns;

  RepairState(int rows, int columns)
      : excluded(columns, 0), row_touched(rows, 0), column_touched(columns, 0) {}

  void touch_row(int i) {
    if (!row_touched[i]) {
      row_touched[i] = 1;
      touched_rows.push_back(i);
    }
  }
  void touch_column(int j) {
    if (!column_touched[j]) {
      column_touched[j] = 1;
      touched_columns.push_back(j);
    }
  }
  void forget_touched() {
    for (int i : touched_rows) row_touched[i] = 0;
    for (int j : touched_columns) column_touched[j] = 0;
    touched_rows.clear();
    touched_columns.clear();
  }
};

}  // namespace coopt

#endif
