/*
 * Answers every exact solve with false, computing nothing.
 */
#include "munkres.h"

// The vector stays untouched, whatever it holds.
bool Munkres::solve_exact(std::vector<int>&) { return false; }
