// What including the public header leaves to its includer, built with
// -DNDEBUG: the includer's own assert stays off, no Matrix is declared in
// the global namespace (this file declares its own), a header of the
// includer's guarded by MATRIX_H does not hide coopt's, no name of the
// system's memory mapping is declared, the enumerators' old spellings
// still compile, and the matrix's checks stay on all the same.
//   public_face          exits 0
//   public_face check    dies on the matrix's report for an index out of range
#include <cassert>
#include <cstring>

#include "own_matrix.h"
#include <coopt/coopt.h>

#ifndef NDEBUG
#error "public_face is built with -DNDEBUG"
#endif
#ifdef MATRIX_CHECK
#error "coopt.h leaves its check macro defined"
#endif
#if defined(PROT_READ) || defined(MAP_ANONYMOUS) || defined(MAP_FAILED)
#error "coopt.h brings in <sys/mman.h>"
#endif

// Would clash with the system's mmap and munmap, were they declared.
static int mmap = 0;
static int munmap = 0;

// Callers written before the enumerators took capitals still compile.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"
static_assert(coopt::Method::fast == coopt::Method::FAST && coopt::Method::munkres == coopt::Method::MUNKRES);
static_assert(coopt::AssignmentStatus::optimal == coopt::AssignmentStatus::OPTIMAL &&
              coopt::AssignmentStatus::infeasible == coopt::AssignmentStatus::INFEASIBLE &&
              coopt::AssignmentStatus::invalid_entry == coopt::AssignmentStatus::INVALID_ENTRY &&
              coopt::AssignmentStatus::out_of_range == coopt::AssignmentStatus::OUT_OF_RANGE);
#pragma GCC diagnostic pop

// Would clash with a ::Matrix template from the header.
struct Matrix {
  int cells = 0;
};

int main(int argc, char** argv) {
  assert(false && "the includer's assert must stay off under NDEBUG");
  coopt::Matrix<double> costs;
  costs.resize(1, 2);
  costs(0, 1) = 3.0;
  if (argc == 2 && std::strcmp(argv[1], "check") == 0) costs(1, 0) = 1.0;
  return costs(0, 1) == 3.0 && Matrix{}.cells == 0 && OwnMatrix{}.cells == 0 && mmap == munmap ? 0 : 1;
}
