#include "matrix.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <string>

#include "zeroed_blocks.h"

using coopt::Matrix;

namespace {

// The assertion report names the header, the fixed line, the function
// signature and the expression, whatever the build type.
struct BrokenAccess {
  std::string name;
  std::function<void()> action;
  std::string report;  // regular expression
};

TEST(MatrixChecksDeathTest, ReportHeaderLineSignatureAndExpression) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  const std::string get_double =
      R"(T& Matrix<T>::operator\(\)\(int, int\) \[with T = double\])";
  const std::string get_int = R"(T& Matrix<T>::operator\(\)\(int, int\) \[with T = int\])";
  const std::vector<BrokenAccess> cases = {
      {"unallocated (0,0) fails the row bound first",
       [] { Matrix<double> m; m(0, 0) = 1; },
       "matrix\\.h:139: " + get_double + ": Assertion `x < m_rows' failed"},
      {"negative row wins over a bad column",
       [] { Matrix<double> m; m.resize(2, 2); m(-1, 5) = 1; },
       "matrix\\.h:137: " + get_double + ": Assertion `x >= 0' failed"},
      {"negative column",
       [] { Matrix<int> m; m.resize(2, 2); m(0, -1) = 1; },
       "matrix\\.h:138: " + get_int + ": Assertion `y >= 0' failed"},
      {"row one past the end",
       [] { Matrix<double> m; m.resize(2, 3); m(2, 0) = 1; },
       "matrix\\.h:139: " + get_double + ": Assertion `x < m_rows' failed"},
      {"column one past the end",
       [] { Matrix<double> m; m.resize(2, 3); m(0, 3) = 1; },
       "matrix\\.h:140: " + get_double + ": Assertion `y < m_columns' failed"},
      {"clear of an unallocated double matrix",
       [] { Matrix<double> m; m.clear(); },
       R"(matrix\.h:129: void Matrix<T>::clear\(\) \[with T = double\]: Assertion `m_matrix != __null' failed)"},
      {"clear of an unallocated int matrix",
       [] { Matrix<int> m; m.clear(); },
       R"(matrix\.h:129: void Matrix<T>::clear\(\) \[with T = int\]: Assertion `m_matrix != __null' failed)"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_DEATH(c.action(), c.report);
  }
}

TEST(MatrixChecksDeathTest, TableCheckComesLastInAccess) {
  // A matrix whose table is gone but whose counts still claim rows only
  // fails the last check; no real matrix gets there, so forge one.
  Matrix<double> m;
  m.m_rows = 1;
  m.m_columns = 1;
  EXPECT_DEATH(m(0, 0) = 1,
               R"(matrix\.h:141: .*operator\(\).*: Assertion `m_matrix != __null' failed)");
  m.m_rows = 0;
  m.m_columns = 0;
}

TEST(Matrix, LastValidElementIsReachable) {
  Matrix<double> m;
  m.resize(3, 4);
  m(2, 3) = 7.5;
  EXPECT_EQ(m.m_matrix[2][3], 7.5);
}

TEST(Matrix, DefaultIsUnallocatedAndEmptyResizeAllocates) {
  Matrix<int> m;
  EXPECT_EQ(m.m_matrix, nullptr);
  EXPECT_EQ(m.m_rows, 0);
  EXPECT_EQ(m.m_columns, 0);
  m.resize(0, 0);
  EXPECT_NE(m.m_matrix, nullptr);
  m.clear();  // allocated with no rows: nothing to do, no failure
}

TEST(Matrix, ResizeKeepsTopLeftBlockAndZeroesTheRest) {
  Matrix<double> m;
  m.resize(2, 2);
  for (int i = 0; i < 2; i++)
    for (int j = 0; j < 2; j++) EXPECT_EQ(m(i, j), 0.0);
  m(0, 0) = 1;
  m(0, 1) = 2;
  m(1, 0) = 3;
  m(1, 1) = 4;
  m.resize(3, 4);
  const double grown[3][4] = {{1, 2, 0, 0}, {3, 4, 0, 0}, {0, 0, 0, 0}};
  for (int i = 0; i < 3; i++)
    for (int j = 0; j < 4; j++) EXPECT_EQ(m(i, j), grown[i][j]) << i << "," << j;
  m(2, 3) = 9;
  m.resize(2, 2);
  EXPECT_EQ(m.m_rows, 2);
  EXPECT_EQ(m.m_columns, 2);
  EXPECT_EQ(m(1, 1), 4);
}

TEST(Matrix, CopiesAndAssignmentsAreIndependent) {
  Matrix<double> small;
  small.resize(2, 3);
  small(1, 2) = 5;
  Matrix<double> big;
  big.resize(4, 4);
  big(3, 3) = 8;
  big = small;
  EXPECT_EQ(big.m_rows, 2);
  EXPECT_EQ(big.m_columns, 3);
  EXPECT_EQ(big(1, 2), 5);
  big(1, 2) = 6;
  EXPECT_EQ(small(1, 2), 5);

  Matrix<double> copy(small);
  copy(0, 0) = 1;
  EXPECT_EQ(small(0, 0), 0);
  EXPECT_EQ(copy(1, 2), 5);

  small = small;  // self-assignment leaves it as it was
  EXPECT_EQ(small(1, 2), 5);

  Matrix<double> empty;
  big = empty;
  EXPECT_EQ(big.m_matrix, nullptr);
  EXPECT_EQ(big.m_rows, 0);
  EXPECT_EQ(big.m_columns, 0);
  Matrix<double> copy_of_empty(empty);
  EXPECT_EQ(copy_of_empty.m_matrix, nullptr);
}

// Blocks of 2 MiB and more are mapped from the kernel rather than taken
// from the heap: the same contract on both sides of that size.
TEST(Matrix, LargeMatricesAreZeroedAndKeepTheirBlockWhenResized) {
  // Grown to 1100 rows: 26 KB (heap), just over 2 MiB, 13 MB.
  for (const int columns : {3, 300, 1500}) {
    SCOPED_TRACE(columns);
    Matrix<double> m;
    m.resize(20, columns);
    for (int i = 0; i < 20; i++) {
      for (int j = 0; j < columns; j++) ASSERT_EQ(m.m_matrix[i][j], 0.0);
      // Rows lie one after the other: writing a whole row touches no other.
      for (int j = 0; j < columns; j++) m.m_matrix[i][j] = i * 100000.0 + j;
    }
    m.resize(1100, columns);
    for (int i = 0; i < 1100; i++) {
      for (int j = 0; j < columns; j += 97) ASSERT_EQ(m(i, j), i < 20 ? i * 100000.0 + j : 0.0);
    }
    Matrix<double> copy(m);
    m.resize(0, 0);
    EXPECT_EQ(copy(19, columns - 1), 19 * 100000.0 + columns - 1);
  }
}

TEST(LargeVector, HoldsWhatIsAppendedOnEitherSideOfTheMappedSize) {
  for (const std::size_t count : {std::size_t{10}, std::size_t{1} << 20}) {
    coopt::LargeVector<std::int64_t> values;
    values.reserve(count);
    for (std::size_t k = 0; k < count; k++) values.push_back(static_cast<std::int64_t>(k) * 3);
    values.resize(count + 5);  // grows into a new block, the new tail zeroed
    EXPECT_EQ(values[count - 1], static_cast<std::int64_t>(count - 1) * 3);
    EXPECT_EQ(values[count + 4], 0);
  }
}

}  // namespace
