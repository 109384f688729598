// The strongly connected components of a directed graph given by each
// node's list of arcs (heads of the arcs out of node x at
// head[first_arc[x]] .. head[first_arc[x + 1] - 1]).
//
//   std::vector<int> component = coopt::strong_components(nodes, first_arc, head);
//   // component[x]: x's component; x and y share one exactly when each
//   // reaches the other
//
// The components are numbered in order of their least node, so that
// component[x] <= x for every x and the numbers run 0 .. count - 1 with
// none skipped: the numbering depends on the graph alone, not on the order
// of the lists. One pass of Tarjan's method with an explicit stack (no
// recursion, whatever the depth), time and memory linear in nodes + arcs.
#ifndef COOPT_STRONG_COMPONENTS_H
#define COOPT_STRONG_COMPONENTS_H

#include <vector>

namespace coopt {

std::vector<int> strong_components(int nodes, const std::vector<int>& first_arc, const std::vector<int>& head);

}  // namespace coopt

#endif
