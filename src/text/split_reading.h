// Reading the values of a large matrix file on two cores.
//
// Example (after the header, with the matrix sized):
//   std::optional<bool> read = read_values_split(fd, begin, end, matrix, count);
//   if (!read) { /* too small to gain: read the values in turn */ }
//
// The bytes after the header are split at a white-space byte a little past
// their middle (split_target). A second thread counts the words before the
// split (in a valid file each word is one number), then reads the numbers
// after it into their places, while the calling thread reads those before
// it. What is accepted
// is exactly what one scanner reading on from the header would accept:
// count whole numbers, each set off by white space, then only white space.
#ifndef COOPT_SPLIT_READING_H
#define COOPT_SPLIT_READING_H

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>

#include "decimal_rule.h"
#include "matrix.h"

namespace coopt {

// Reads count (> 0) values into matrix (sized for them, filled row by row)
// from bytes [begin, end) of the regular file open on fd. nullopt when the
// bytes are too few to gain from two threads, no split was found, or no
// second thread could start: nothing was read, and the caller reads as
// usual. Otherwise whether the values were all there and well formed.
// binary_cells, when given, receives the cells a scanner marks
// (NumberScanner::mark_binary_values).
// Where read_values_split looks for its split: 17/32 of the way. The
// second thread counts the first part's words before it reads its own, so
// the first takes more: counting runs about seven times as fast as reading
// numbers (4 GB/s against 0.57 GB/s on one core, a matrix of 17-digit
// reals), and with a share f both threads end together when
// f = (1 - f) + f / 7, about 0.54. Where the split falls changes no value
// read, only which thread reads it.
inline std::int64_t split_target(std::int64_t begin, std::int64_t end) { return begin + (end - begin) / 32 * 17; }

std::optional<bool> read_values_split(int fd, std::int64_t begin, std::int64_t end, Matrix<double>& matrix,
                                      std::int64_t count, BinaryCells* binary_cells = nullptr);

// The values of bytes [begin, end) of the regular file open on fd, handed
// on in order without being held: take(values, n) receives consecutive runs
// of them. The bytes are cut, at white space, into pieces of a few
// megabytes (piece_bytes); on two cores (two_cores) each pair of pieces is scanned at
// once, one piece per thread, and handed on in order. Accepts exactly what
// one scanner reading the bytes would: count whole numbers, each set off by
// white space, then only white space. false on anything else (take may by
// then have received some of the values).
// piece_bytes: the pieces' size before each is cut at white space; by
// default a 64th of the bytes, from 64 KiB to 4 MiB, so that the values
// held at once (up to four per 8 bytes of short numbers) stay a small part
// of the matrix and the pieces' threads few.
using ValueRun = std::function<void(const double* values, std::size_t n)>;
constexpr std::int64_t PIECE_BYTES = 0;  // the default
bool read_values_in_pieces(int fd, std::int64_t begin, std::int64_t end, std::int64_t count,
                           bool two_cores, const ValueRun& take, std::int64_t piece_bytes = PIECE_BYTES);

}  // namespace coopt

#endif
