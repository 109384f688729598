// What including the public header leaves to its includer, built with
// -DNDEBUG: the includer's own assert stays off, no Matrix is declared in
// the global namespace (this file declares its own), and the matrix's
// checks stay on all the same.
//   public_face          exits 0
//   public_face check    dies on the matrix's report for an index out of range
#include <cassert>
#include <coopt/coopt.h>
#include <cstring>

#ifndef NDEBUG
#error "public_face is built with -DNDEBUG"
#endif
#ifdef MATRIX_CHECK
#error "coopt.h leaves its check macro defined"
#endif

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
  return costs(0, 1) == 3.0 && Matrix{}.cells == 0 ? 0 : 1;
}
