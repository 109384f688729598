// Strongly connected components of a graph given by its arcs, without
// recursion (paths can be as long as the number of nodes).
#ifndef COOPT_STRONGLY_CONNECTED_COMPONENTS_H
#define COOPT_STRONGLY_CONNECTED_COMPONENTS_H

#include <cstddef>
#include <vector>

namespace coopt {

// Tarjan's algorithm. successor(node, k) gives the k-th candidate arc of node: a
// target, -1 for "no arc here, go on", -2 when node has no more candidates.
// Returns the component of every node.
template <class Successor>
std::vector<int> strongly_connected_components(int nodes, Successor successor) {
  std::vector<int> index(static_cast<std::size_t>(nodes), -1);
  std::vector<int> low(static_cast<std::size_t>(nodes), 0);
  std::vector<int> component(static_cast<std::size_t>(nodes), -1);
  std::vector<int> next_arc(static_cast<std::size_t>(nodes), 0);
  std::vector<char> on_stack(static_cast<std::size_t>(nodes), 0);
  std::vector<int> stack;
  std::vector<int> call;
  int counter = 0;
  int components = 0;
  for (int root = 0; root < nodes; root++) {
    if (index[root] >= 0) continue;
    index[root] = low[root] = counter++;
    stack.push_back(root);
    on_stack[root] = 1;
    call.push_back(root);
    while (!call.empty()) {
      const int node = call.back();
      const int target = successor(node, next_arc[node]);
      if (target != -2) {
        next_arc[node]++;
        if (target < 0) continue;
        if (index[target] < 0) {
          index[target] = low[target] = counter++;
          stack.push_back(target);
          on_stack[target] = 1;
          call.push_back(target);
        } else if (on_stack[target] && index[target] < low[node]) {
          low[node] = index[target];
        }
        continue;
      }
      call.pop_back();
      if (!call.empty() && low[node] < low[call.back()]) low[call.back()] = low[node];
      if (low[node] == index[node]) {
        int member;
        do {
          member = stack.back();
          stack.pop_back();
          on_stack[member] = 0;
          component[member] = components;
        } while (member != node);
        components++;
      }
    }
  }
  return component;
}

}  // namespace coopt

#endif
