// Dense two-dimensional matrix with checked element access.
//
// Storage is a row table: m_matrix points to m_rows separately allocated rows
// of m_columns elements each. Rows are contiguous; the matrix as a whole is
// not. The members are public on purpose: the file reader and writer and the
// solver's inner loops address rows directly, everything else goes through
// operator(), whose bounds checks are active in every build.
//
// States:
//   unallocated  m_matrix == nullptr, m_rows == m_columns == 0
//                (default-constructed, or assigned from an unallocated one)
//   allocated    m_matrix != nullptr and holds exactly m_rows rows; a matrix
//                resized to 0 rows is allocated with no rows.
//
// resize keeps the overlapping top-left block and zero-fills the rest. New
// storage is complete before the old one is released, so an allocation
// failure leaves the matrix as it was.
//
// The checks below are plain assertions that stay on in release builds. They
// are routed through MATRIX_CHECK so that the expression is macro-expanded
// before it is stringified: the report then shows "m_matrix != __null", as
// the C library's assertion report always has for this container. The report
// names this header, the line and the function signature; the test suite
// pins the line numbers of the six checks (clear: 129, operator(): 137-141),
// so keep them where they are when editing above them.
#ifndef MATRIX_H
#define MATRIX_H

#ifdef NDEBUG
#define MATRIX_NDEBUG_WAS_SET
#undef NDEBUG
#endif
#include <cassert>
#ifdef MATRIX_NDEBUG_WAS_SET
#define NDEBUG
#undef MATRIX_NDEBUG_WAS_SET
#endif

#include <cstddef>

#define MATRIX_CHECK(expr) assert(expr)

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
void Matrix<T>::release() {
  if (m_matrix != nullptr) {
    for (int i = 0; i < m_rows; i++) delete[] m_matrix[i];
    delete[] m_matrix;
  }
  m_matrix = nullptr;
}

template <class T>
void Matrix<T>::resize(int rows, int columns) {
  const bool was_allocated = m_matrix != nullptr;
  // Build the new storage completely before touching the old one.
  T** fresh = new T*[static_cast<std::size_t>(rows)];
  int built = 0;
  try {
    for (; built < rows; built++) fresh[built] = new T[static_cast<std::size_t>(columns)]();
  } catch (...) {
    for (int i = 0; i < built; i++) delete[] fresh[i];
    delete[] fresh;
    throw;
  }
  if (was_allocated) {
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

// clear and operator() below are the only checked operations. Their checks
// sit on fixed lines (129 for clear, 137-141 for operator()): tools and
// tests that read assertion reports rely on them. The checks of operator()
// run in a fixed order, index signs first, then the bounds, then the table,
// so an unallocated 0 x 0 matrix reports "x < m_rows" for (0, 0).
// Adding a line above this point means removing one from this comment.
// A failed check prints the standard report and aborts the process.
// There is no recovery: a broken index is a bug in the caller, and the
// report with its line is the fastest way to find it.

template <class T>
void Matrix<T>::clear() {
  MATRIX_CHECK(m_matrix != NULL);
  for (int i = 0; i < m_rows; i++)
    for (int j = 0; j < m_columns; j++) m_matrix[i][j] = T();
}

// Lines 137-141 hold the checks of operator(), in the order they are tested.
template <class T>
T& Matrix<T>::operator()(int x, int y) {
  MATRIX_CHECK(x >= 0);
  MATRIX_CHECK(y >= 0);
  MATRIX_CHECK(x < m_rows);
  MATRIX_CHECK(y < m_columns);
  MATRIX_CHECK(m_matrix != NULL);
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

#endif
