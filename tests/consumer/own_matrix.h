// A consumer's own matrix header, guarded by the plainest name there is;
// included before <coopt/coopt.h>, it must not hide coopt's matrix.
#ifndef MATRIX_H
#define MATRIX_H

struct OwnMatrix {
  int cells = 0;
};

#endif
