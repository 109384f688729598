// The largest of n values, kept as single values change: a tournament
// tree, O(log n) per change and O(1) per query.
//
//   MaxTree tree;
//   tree.assign(3, [](int i) { return double(i); });  // 0, 1, 2
//   tree.set(2, -1.0);
//   tree.max();  // 1.0
#ifndef COOPT_MAX_TREE_H
#define COOPT_MAX_TREE_H

#include <algorithm>
#include <limits>
#include <vector>

namespace coopt {

class MaxTree {
 public:
  // n values, value(i) for i = 0..n-1.
  template <typename Value>
  void assign(int n, Value value) {
    leaves_ = 1;
    while (leaves_ < n) leaves_ *= 2;
    nodes_.assign(2 * static_cast<std::size_t>(leaves_), LOWEST);
    for (int i = 0; i < n; i++) nodes_[leaves_ + i] = clean(value(i));
    for (int k = leaves_ - 1; k >= 1; k--) nodes_[k] = std::max(nodes_[2 * k], nodes_[2 * k + 1]);
  }

  void set(int i, double value) {
    int k = leaves_ + i;
    value = clean(value);
    if (nodes_[k] == value) return;
    nodes_[k] = value;
    for (k /= 2; k >= 1; k /= 2) {
      const double larger = std::max(nodes_[2 * k], nodes_[2 * k + 1]);
      if (nodes_[k] == larger) return;  // nothing above changes
      nodes_[k] = larger;
    }
  }

  // Value i as last set (NaN as +inf).
  double value(int i) const { return nodes_[leaves_ + i]; }

  // -inf with no values.
  double max() const { return nodes_.size() > 1 ? nodes_[1] : LOWEST; }

 private:
  static constexpr double LOWEST = -std::numeric_limits<double>::infinity();
  // A NaN counts as +inf: it never lets a caller believe every value is small.
  static double clean(double value) {
    return value == value ? value : std::numeric_limits<double>::infinity();
  }

  int leaves_ = 1;
  std::vector<double> nodes_;  // nodes_[1] is the root, nodes_[leaves_ + i] value i
};

}  // namespace coopt

#endif
