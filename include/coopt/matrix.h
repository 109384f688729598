// Dense two-dimensional matrix with checked element access.
//
// Storage is a row table: m_matrix points to m_rows rows of m_columns
// elements each. Table and rows share one zero-filled block (the table
// first, the rows after it, one after the other), taken whole from the
// kernel when large (zeroed_blocks.h): no fill pass, few page faults.
// Members are public on purpose: the readers, writers and the solver's inner
// loops address rows directly (never reseating a row pointer); everything
// else goes through operator(), whose bounds checks are on in every build.
//
// States:
//   unallocated  m_matrix == nullptr, m_rows == m_columns == 0
//                (default-constructed, or assigned from an unallocated one)
//   allocated    m_matrix != nullptr and holds exactly m_rows rows; a matrix
//                resized to 0 rows is allocated with no rows.
//
// resize keeps the overlapping top-left block and zero-fills the rest. New
// storage is complete before the old one is released, so an allocation
// failure (std::bad_alloc) leaves the matrix as it was.
//
// The checks below stay on in every build and leave the includer's NDEBUG
// and assert alone: MATRIX_CHECK calls the C library's report itself, the
// expression macro-expanded before it is stringified ("m_matrix != __null")
// and the function named as the reports always have ("Matrix<T>::clear()").
// The test suite pins the lines of the six checks (clear: 129, operator():
// 137-141).
#ifndef COOPT_MATRIX_H
#define COOPT_MATRIX_H

#include <cstddef>

#include "zeroed_blocks.h"

// glibc's report of a failed assertion, declared as <assert.h> does.
extern "C" void __assert_fail(const char* assertion, const char* file, unsigned int line,
                              const char* function) noexcept __attribute__((__noreturn__));
#define MATRIX_CHECK(expr, function) MATRIX_CHECK_EXPANDED(expr, function)
#define MATRIX_CHECK_EXPANDED(expr, function) \
  (static_cast<bool>(expr) ? void(0) : __assert_fail(#expr, __FILE__, __LINE__, function))

namespace coopt {
// The names of clear and operator() in check reports (end of this file).
template <class T> struct MatrixCheckNames;

template <class T>
class Matrix {
 public:
  Matrix();
  Matrix(const Matrix<T>& other);
  ~Matrix();

  // Counts of 0 or more; not validated.
  void resize(int rows, int columns);
  // Sets every element to zero; the matrix must be allocated.
  void clear();
  // Checked access: 0 <= x < m_rows, 0 <= y < m_columns, allocated.
  T& operator()(int x, int y);
  Matrix<T>& operator=(const Matrix<T>& other);

  T** m_matrix;
  int m_rows;
  int m_columns;

 private:
  // The block's size: the table, padded to a cache line, then the rows.
  static std::size_t table_bytes(int rows) { return (static_cast<std::size_t>(rows) * sizeof(T*) + 63) / 64 * 64; }
  static std::size_t block_bytes(int rows, int columns);
  void release();
};

template <class T>
Matrix<T>::Matrix() : m_matrix(nullptr), m_rows(0), m_columns(0) {}

template <class T>
Matrix<T>::Matrix(const Matrix<T>& other) : m_matrix(nullptr), m_rows(0), m_columns(0) {
  if (other.m_matrix != nullptr) {
    resize(other.m_rows, other.m_columns);
    for (int i = 0; i < m_rows; i++)
      for (int j = 0; j < m_columns; j++) m_matrix[i][j] = other.m_matrix[i][j];
  }
}

template <class T>
Matrix<T>::~Matrix() {
  release();
}

template <class T>
std::size_t Matrix<T>::block_bytes(int rows, int columns) {
  const std::size_t row_bytes = static_cast<std::size_t>(columns) * sizeof(T);
  const std::size_t table = table_bytes(rows);
  if (row_bytes != 0 && static_cast<std::size_t>(rows) > (SIZE_MAX - table) / row_bytes) throw std::bad_alloc();
  return table + static_cast<std::size_t>(rows) * row_bytes;
}

template <class T>
void Matrix<T>::release() {
  if (m_matrix != nullptr) coopt::release_zeroed_block(m_matrix, block_bytes(m_rows, m_columns));
  m_matrix = nullptr;
}

template <class T>
void Matrix<T>::resize(int rows, int columns) {
  // Build the new storage completely before touching the old one.
  void* block = coopt::allocate_zeroed_block(block_bytes(rows, columns));
  T** fresh = static_cast<T**>(block);
  T* cells = reinterpret_cast<T*>(static_cast<char*>(block) + table_bytes(rows));
  for (int i = 0; i < rows; i++) fresh[i] = cells + static_cast<std::size_t>(i) * columns;
  if (m_matrix != nullptr) {
    const int keep_rows = rows < m_rows ? rows : m_rows;
    const int keep_columns = columns < m_columns ? columns : m_columns;
    for (int i = 0; i < keep_rows; i++)
      for (int j = 0; j < keep_columns; j++) fresh[i][j] = m_matrix[i][j];
    release();
  }
  m_matrix = fresh;
  m_rows = rows;
  m_columns = columns;
}

// clear and operator() below are the only checked operations; their checks
// sit on fixed lines (129, 137-141) that assertion reports show. Those of
// operator() run in a fixed order, index signs first, then the bounds, then
// the table, so an unallocated 0 x 0 matrix reports "x < m_rows" for (0, 0).
// A failed check prints the standard report and aborts: a broken index is a
// caller's bug. Adding a line above this point means removing one here.
template <class T>
void Matrix<T>::clear() {
  MATRIX_CHECK(m_matrix != NULL, MatrixCheckNames<T>::clear);
  for (int i = 0; i < m_rows; i++)
    for (int j = 0; j < m_columns; j++) m_matrix[i][j] = T();
}

// Lines 137-141 hold the checks of operator(), in the order they are tested.
template <class T>
T& Matrix<T>::operator()(int x, int y) {
  MATRIX_CHECK(x >= 0, MatrixCheckNames<T>::element);
  MATRIX_CHECK(y >= 0, MatrixCheckNames<T>::element);
  MATRIX_CHECK(x < m_rows, MatrixCheckNames<T>::element);
  MATRIX_CHECK(y < m_columns, MatrixCheckNames<T>::element);
  MATRIX_CHECK(m_matrix != NULL, MatrixCheckNames<T>::element);
  return m_matrix[x][y];
}

template <class T>
Matrix<T>& Matrix<T>::operator=(const Matrix<T>& other) {
  if (this == &other) return *this;
  if (other.m_matrix != nullptr) {
    resize(other.m_rows, other.m_columns);
    for (int i = 0; i < m_rows; i++)
      for (int j = 0; j < m_columns; j++) m_matrix[i][j] = other.m_matrix[i][j];
  } else {
    release();
    m_rows = 0;
    m_columns = 0;
  }
  return *this;
}

// What __PRETTY_FUNCTION__ said of clear and operator() when Matrix stood
// outside the namespace: the reports keep their words.
template <class T>
struct MatrixCheckNames {
  static constexpr const char* clear = "void Matrix<T>::clear()";
  static constexpr const char* element = "T& Matrix<T>::operator()(int, int)";
};
template <>
struct MatrixCheckNames<double> {
  static constexpr const char* clear = "void Matrix<T>::clear() [with T = double]";
  static constexpr const char* element = "T& Matrix<T>::operator()(int, int) [with T = double]";
};
template <>
struct MatrixCheckNames<int> {
  static constexpr const char* clear = "void Matrix<T>::clear() [with T = int]";
  static constexpr const char* element = "T& Matrix<T>::operator()(int, int) [with T = int]";
};

}  // namespace coopt

#undef MATRIX_CHECK
#undef MATRIX_CHECK_EXPANDED

#endif
