// Fuzz target: the paired cost matrix reader on arbitrary bytes, and the
// number scanner's doubles against the stream's on the same bytes.
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "formats.h"
#include "stream_check.h"

using namespace coopt;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  NumberScanner in(text);
  Matrix<double> matrix;
  const ReadStatus status = parse_paired_cost_matrix(in, matrix);
  if (status == ReadStatus::OK) {
    // A matrix that was read has positive dimensions, no more rows than
    // columns, no more values than the text could hold, and finite values.
    if (matrix.m_rows <= 0 || matrix.m_rows > matrix.m_columns) std::abort();
    if (static_cast<std::size_t>(matrix.m_rows) * matrix.m_columns > size) std::abort();
    for (int i = 0; i < matrix.m_rows; i++)
      for (int j = 0; j < matrix.m_columns; j++)
        if (!std::isfinite(matrix(i, j))) std::abort();
  } else if (matrix_read_message(status, "f").empty()) {
    std::abort();
  }
  check_scanner_against_stream<double>(text);
  return 0;
}
