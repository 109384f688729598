#include "split_reading.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <exception>
#include <thread>
#include <vector>

#ifdef __SSE2__
#include <emmintrin.h>
#endif

#include "number_scanner.h"

namespace coopt {
namespace {

// Below this many bytes a second thread does not pay for itself.
constexpr std::int64_t SPLIT_BYTES = std::int64_t{4} << 20;
// How far past the middle a white-space byte is looked for.
constexpr std::size_t SPLIT_WINDOW = 1 << 16;
constexpr std::size_t COUNT_CHUNK = 1 << 16;

bool is_space(unsigned char c) { return c == ' ' || static_cast<unsigned>(c - '\t') < 5; }

// Reads up to size bytes at offset; the count read, -1 on an error.
std::int64_t read_at(int fd, char* data, std::size_t size, std::int64_t offset) {
  std::size_t done = 0;
  while (done < size) {
    const ssize_t got = ::pread(fd, data + done, size - done, static_cast<off_t>(offset + done));
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) return -1;
    if (got == 0) break;
    done += static_cast<std::size_t>(got);
  }
  return static_cast<std::int64_t>(done);
}

// The words (runs of other than white space) in bytes [begin, end), the
// byte before begin being white space; -1 on a read error.
std::int64_t count_words(int fd, std::int64_t begin, std::int64_t end) {
  std::vector<char> chunk(COUNT_CHUNK);
  std::int64_t words = 0;
  bool after_space = true;
  for (std::int64_t at = begin; at < end;) {
    const auto size = static_cast<std::size_t>(std::min<std::int64_t>(COUNT_CHUNK, end - at));
    if (read_at(fd, chunk.data(), size, at) != static_cast<std::int64_t>(size)) return -1;
    const auto* bytes = reinterpret_cast<const unsigned char*>(chunk.data());
    std::size_t i = 0;
#ifdef __SSE2__
    // Sixteen bytes at a time: a word starts where a byte is not white space
    // and the one before it is. Each start adds one to its byte's counter
    // (subtracting the compare's -1); the counters are summed before any can
    // pass 255.
    const __m128i blank = _mm_set1_epi8(' ');
    const __m128i tab = _mm_set1_epi8('\t');
    const __m128i carriage_return = _mm_set1_epi8('\r');
    const __m128i zero = _mm_setzero_si128();
    __m128i space_before = _mm_insert_epi16(zero, after_space ? 0xff00 : 0, 7);  // only byte 15 counts
    while (i + 16 <= size) {
      __m128i counters = zero;
      for (int round = 0; round < 255 && i + 16 <= size; round++, i += 16) {
        const __m128i c = _mm_loadu_si128(reinterpret_cast<const __m128i*>(bytes + i));
        // \t..\r: c equals its clamp to that range.
        const __m128i control = _mm_cmpeq_epi8(_mm_min_epu8(_mm_max_epu8(c, tab), carriage_return), c);
        const __m128i space = _mm_or_si128(_mm_cmpeq_epi8(c, blank), control);
        // Each byte's predecessor: the byte below, and for byte 0 the last
        // byte of the previous sixteen.
        const __m128i before = _mm_or_si128(_mm_slli_si128(space, 1), _mm_srli_si128(space_before, 15));
        counters = _mm_sub_epi8(counters, _mm_andnot_si128(space, before));
        space_before = space;
      }
      const __m128i sums = _mm_sad_epu8(counters, zero);
      words += _mm_cvtsi128_si32(sums) + _mm_extract_epi16(sums, 4);
    }
    after_space = (_mm_movemask_epi8(space_before) & 0x8000) != 0;
#endif
    for (; i < size; i++) {
      const bool space = is_space(bytes[i]);
      words += !space && after_space;
      after_space = space;
    }
    at += static_cast<std::int64_t>(size);
  }
  return words;
}

// Reads the numbers left in in, each a whole number set off by white
// space, into the matrix from value first on (row by row), at most limit
// of them. The count read; -1 on a bad number, a read error or more
// numbers than limit.
std::int64_t read_values(NumberScanner& in, Matrix<double>& matrix, std::int64_t first, std::int64_t limit) {
  const int columns = matrix.m_columns;
  int i = static_cast<int>(first / columns);
  int j = static_cast<int>(first % columns);
  std::int64_t k = 0;
  // Row by row, from column j of the first; a row left short ends the text.
  while (k < limit) {
    const std::int64_t wanted = std::min<std::int64_t>(columns - j, limit - k);
    const std::int64_t got = in.read_separated_doubles(&matrix.m_matrix[i][j], wanted);
    if (got < 0) return -1;
    k += got;
    if (got < wanted) return in.io_error() ? -1 : k;
    j = 0;
    i++;
  }
  return in.only_space_left() && !in.io_error() ? k : -1;
}

// The first offset from at on (at most end) that follows a white-space
// byte, so that no word straddles it; end when none does, -1 on a read
// error.
std::int64_t cut_after_space(int fd, std::int64_t at, std::int64_t end) {
  std::vector<char> window(SPLIT_WINDOW);
  while (at < end) {
    const std::int64_t size = std::min<std::int64_t>(static_cast<std::int64_t>(window.size()), end - at);
    if (read_at(fd, window.data(), static_cast<std::size_t>(size), at) != size) return -1;
    const auto stop = window.begin() + size;
    const auto space =
        std::find_if(window.begin(), stop, [](char c) { return is_space(static_cast<unsigned char>(c)); });
    if (space != stop) return at + (space - window.begin()) + 1;
    at += size;
  }
  return end;
}

// The whole numbers of one piece, appended to values; false on a bad
// number or a read error.
bool scan_piece(int fd, std::int64_t begin, std::int64_t end, std::vector<double>& values) {
  values.clear();
  NumberScanner in(fd, begin, end);
  constexpr std::int64_t BATCH = 1024;
  double batch[BATCH];
  for (;;) {
    const std::int64_t got = in.read_separated_doubles(batch, BATCH);
    if (got < 0) return false;
    values.insert(values.end(), batch, batch + got);
    if (got < BATCH) return !in.io_error();  // only white space left
  }
}

}  // namespace

bool read_values_in_pieces(int fd, std::int64_t begin, std::int64_t end, std::int64_t count,
                           bool two_cores, const ValueRun& take, std::int64_t piece_bytes) {
  if (piece_bytes <= 0) piece_bytes = std::clamp<std::int64_t>((end - begin) / 64, 64 << 10, 4 << 20);
  // Two pairs of pieces: on two cores one pair is handed on (take, in
  // order) while the next is scanned, so that the scanning threads do not
  // wait for take.
  std::vector<double> values[2][2];
  int scanning = 0;
  bool pending = false;  // values[1 - scanning] holds a pair not yet handed on
  std::int64_t taken = 0;
  const auto hand_on = [&](const std::vector<double>& piece) {
    if (static_cast<std::int64_t>(piece.size()) > count - taken) return false;
    if (!piece.empty()) take(piece.data(), piece.size());
    taken += static_cast<std::int64_t>(piece.size());
    return true;
  };
  const auto hand_on_pair = [&](const std::vector<double>* pair) { return hand_on(pair[0]) && hand_on(pair[1]); };
  for (std::int64_t at = begin; at < end;) {
    const std::int64_t middle = cut_after_space(fd, std::min(end, at + piece_bytes), end);
    if (middle < 0) return false;
    // A second piece only where a second core scans it.
    const std::int64_t last = two_cores && middle < end
                                  ? cut_after_space(fd, std::min(end, middle + piece_bytes), end)
                                  : middle;
    if (last < 0) return false;
    std::vector<double>* pair = values[scanning];
    const std::vector<double>* waiting = values[1 - scanning];
    bool second_ok = true;
    bool waiting_ok = true;
    std::thread second;
    std::thread handing;
    if (last > middle) {
      try {
        second = std::thread([&] { second_ok = scan_piece(fd, middle, last, pair[1]); });
      } catch (const std::exception&) {
        second_ok = scan_piece(fd, middle, last, pair[1]);
      }
    } else {
      pair[1].clear();
    }
    if (pending && two_cores) {
      try {
        handing = std::thread([&] { waiting_ok = hand_on_pair(waiting); });
      } catch (const std::exception&) {
        waiting_ok = hand_on_pair(waiting);
      }
    } else if (pending) {
      waiting_ok = hand_on_pair(waiting);
    }
    const bool first_ok = scan_piece(fd, at, middle, pair[0]);
    if (second.joinable()) second.join();
    if (handing.joinable()) handing.join();
    if (!waiting_ok || !first_ok || !second_ok) return false;
    pending = true;
    scanning = 1 - scanning;
    at = last;
  }
  if (pending && !hand_on_pair(values[1 - scanning])) return false;
  return taken == count;
}

std::optional<bool> read_values_split(int fd, std::int64_t begin, std::int64_t end, Matrix<double>& matrix,
                                      std::int64_t count, BinaryCells* binary_cells) {
  if (end - begin < SPLIT_BYTES) return std::nullopt;
  // The split follows the first white-space byte from split_target on: no
  // word straddles it.
  std::vector<char> window(SPLIT_WINDOW);
  const std::int64_t middle = split_target(begin, end);
  const std::int64_t got = read_at(fd, window.data(), window.size(), middle);
  if (got <= 0) return std::nullopt;
  const auto space = std::find_if(window.begin(), window.begin() + got,
                                  [](char c) { return is_space(static_cast<unsigned char>(c)); });
  if (space == window.begin() + got) return std::nullopt;
  const std::int64_t split = middle + (space - window.begin()) + 1;

  bool second_ok = false;
  bool counted = false;
  std::int64_t first_count = 0;
  BinaryCells second_cells;
  auto read_second = [&] {
    first_count = count_words(fd, begin, split);
    counted = true;
    if (first_count < 0 || first_count > count) return;
    NumberScanner in(fd, split, end);
    if (binary_cells != nullptr) in.mark_binary_values(&second_cells, static_cast<std::uint64_t>(first_count));
    second_ok = read_values(in, matrix, first_count, count - first_count) == count - first_count;
  };
  std::thread second;
  try {
    second = std::thread(read_second);
  } catch (const std::exception&) {
    return std::nullopt;
  }
  NumberScanner in(fd, begin, split);
  if (binary_cells != nullptr) in.mark_binary_values(binary_cells, 0);
  const std::int64_t first_read = read_values(in, matrix, 0, count);
  second.join();
  if (binary_cells != nullptr) binary_cells->merge(second_cells);
  // The second thread placed its values after as many as the first part
  // holds words: right when every word was one number.
  return counted && first_read >= 0 && first_read == first_count && second_ok;
}

}  // namespace coopt
