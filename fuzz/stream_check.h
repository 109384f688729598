// Shared by the reader fuzz targets: the number scanner must read the fuzz
// bytes exactly as the standard stream does, number by number, until the
// first failure or the end. Any difference aborts.
#ifndef FUZZ_STREAM_CHECK_H
#define FUZZ_STREAM_CHECK_H

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <sstream>
#include <string>
#include <string_view>

#include "number_scanner.h"

using coopt::NumberScanner;

template <class T>
void check_scanner_against_stream(std::string_view text) {
  const std::string copy(text);
  std::istringstream reference(copy);
  NumberScanner scanner(text);
  for (int step = 0; step < 256; step++) {
    T expected{};
    T actual{};
    reference >> expected;
    const NumberScanner::Read want = reference.fail() ? NumberScanner::Read::failed
                                     : reference.eof() ? NumberScanner::Read::ok_at_end
                                                       : NumberScanner::Read::ok;
    NumberScanner::Read got;
    if constexpr (sizeof(T) == sizeof(int)) {
      got = scanner.read_int(actual);
    } else {
      got = scanner.read_double(actual);
    }
    if (got != want) {
      std::fprintf(stderr, "step %d: scanner says %d, stream says %d\n", step,
                   static_cast<int>(got), static_cast<int>(want));
      std::abort();
    }
    if (want == NumberScanner::Read::failed) return;
    if (std::memcmp(&expected, &actual, sizeof(T)) != 0) {
      std::fprintf(stderr, "step %d: values differ\n", step);
      std::abort();
    }
    if (want == NumberScanner::Read::ok_at_end) return;
  }
}

#endif
