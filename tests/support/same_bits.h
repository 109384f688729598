// Whether two matrices (or lists) hold the same doubles bit for bit (so -0.0 differs
// from 0.0, and NaNs of the same pattern agree).
#ifndef COOPT_TESTS_SAME_BITS_H
#define COOPT_TESTS_SAME_BITS_H

#include <cstring>
#include <vector>

#include "matrix.h"

inline bool same_bits(const coopt::Matrix<double>& a, const coopt::Matrix<double>& b) {
  if (a.m_rows != b.m_rows || a.m_columns != b.m_columns) return false;
  for (int i = 0; i < a.m_rows; i++)
    if (std::memcmp(a.m_matrix[i], b.m_matrix[i], sizeof(double) * a.m_columns) != 0) return false;
  return true;
}

inline bool same_bits(const std::vector<double>& a, const std::vector<double>& b) {
  return a.size() == b.size() && std::memcmp(a.data(), b.data(), sizeof(double) * a.size()) == 0;
}

#endif
