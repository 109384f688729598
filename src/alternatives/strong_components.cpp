#include "strong_components.h"

#include <algorithm>
#include <stdexcept>
#include <utility>

namespace coopt {

std::vector<int> strong_components(int nodes, const std::vector<int>& first_arc, const std::vector<int>& head) {
  if (nodes < 0 || first_arc.size() != static_cast<std::size_t>(nodes) + 1) {
    throw std::invalid_argument("strong_components: one list of arcs per node");
  }
  constexpr int UNSEEN = -1;
  // order[x]: when x was first reached; least[x]: the earliest node still
  // on the stack that x's subtree reaches (Tarjan's low link).
  std::vector<int> order(static_cast<std::size_t>(nodes), UNSEEN);
  std::vector<int> least(static_cast<std::size_t>(nodes), 0);
  std::vector<char> on_stack(static_cast<std::size_t>(nodes), 0);
  std::vector<int> stack;
  // The walk: (node, the next of its arcs to follow).
  std::vector<std::pair<int, int>> walk;
  std::vector<int> found(static_cast<std::size_t>(nodes), UNSEEN);  // in order of completion
  int reached = 0;
  int completed = 0;
  for (int root = 0; root < nodes; root++) {
    if (order[root] != UNSEEN) continue;
    walk.emplace_back(root, first_arc[root]);
    order[root] = least[root] = reached++;
    stack.push_back(root);
    on_stack[root] = 1;
    while (!walk.empty()) {
      auto& [x, next] = walk.back();
      if (next < first_arc[x + 1]) {
        const int y = head[next++];
        if (order[y] == UNSEEN) {
          order[y] = least[y] = reached++;
          stack.push_back(y);
          on_stack[y] = 1;
          walk.emplace_back(y, first_arc[y]);
        } else if (on_stack[y]) {
          least[x] = std::min(least[x], order[y]);
        }
        continue;
      }
      const int done = x;
      walk.pop_back();
      if (!walk.empty()) least[walk.back().first] = std::min(least[walk.back().first], least[done]);
      if (least[done] != order[done]) continue;
      // done heads a component: it and what lies above it on the stack.
      int member;
      do {
        member = stack.back();
        stack.pop_back();
        on_stack[member] = 0;
        found[member] = completed;
      } while (member != done);
      completed++;
    }
  }
  // Renumbered by least node.
  std::vector<int> number(static_cast<std::size_t>(completed), UNSEEN);
  std::vector<int> component(static_cast<std::size_t>(nodes));
  int count = 0;
  for (int x = 0; x < nodes; x++) {
    int& n = number[found[x]];
    if (n == UNSEEN) n = count++;
    component[x] = n;
  }
  return component;
}

}  // namespace coopt
