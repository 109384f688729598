// Decimal text of a 128-bit integer, for test messages (the standard
// streams have no operator for it).
#ifndef COOPT_TESTS_INT128_TEXT_H
#define COOPT_TESTS_INT128_TEXT_H

#include <string>

inline std::string text(__int128 x) {
  if (x == 0) return "0";
  const bool negative = x < 0;
  unsigned __int128 m = negative ? -static_cast<unsigned __int128>(x) : x;
  std::string s;
  for (; m != 0; m /= 10) s.insert(s.begin(), static_cast<char>('0' + static_cast<int>(m % 10)));
  return negative ? "-" + s : s;
}

#endif
