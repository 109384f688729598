/*
 * Hands the arc lists to strongly_connected_components through a callback, then renumbers the
 * labels it returns by least node.
 */
#include "strong_components.h"

#include <algorithm>
#include <stdexcept>

#include "strongly_connected_components.h"

namespace coopt {

std::vector<int> strong_components(int nodes, const std::vector<int>& first_arc, const std::vector<int>& head) {
  if (nodes < 0 || first_arc.size() != static_cast<std::size_t>(nodes) + 1) {
    throw std::invalid_argument("strong_components: one list of arcs per node");
  }
  constexpr int UNSEEN = -1;
  const std::vector<int> found = strongly_connected_components(nodes, [&](int node, int k) {
    const int arc = first_arc[node] + k;
    return arc < first_arc[node + 1] ? head[arc] : -2;
  });
  // With no nodes, max_element would return end(), which must not be dereferenced.
  const int completed = nodes == 0 ? 0 : *std::max_element(found.begin(), found.end()) + 1;
  // Renumbered by least node.
  std::vector<int> number(static_cast<std::size_t>(completed), UNSEEN);
  std::vector<int> component(static_cast<std::size_t>(nodes));
  int count = 0;
  // Going up in x numbers each component at its least node: found {2, 2, 0} gives component {0, 0,
  // 1}.
  for (int x = 0; x < nodes; x++) {
    int& n = number[found[x]];
    if (n == UNSEEN) n = count++;
    component[x] = n;
  }
  return component;
}

}  // namespace coopt
