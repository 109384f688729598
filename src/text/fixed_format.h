// Writes a double in fixed notation with 11 decimals: the same characters
// as printf's "%.11f" (and so as a stream set to fixed, precision 11),
// without going through the general formatting machinery.
#ifndef COOPT_FIXED_FORMAT_H
#define COOPT_FIXED_FORMAT_H

namespace coopt {

// out must hold at least 400 characters (the longest finite double in
// this notation takes 321). Returns one past the last character written.
char* format_fixed11(char* out, double value);

}  // namespace coopt

#endif
