// Fuzz target: the alignment vector reader on arbitrary bytes, and the
// number scanner's ints against the stream's on the same bytes.
#include <cstdint>
#include <cstdlib>
#include <string_view>
#include <vector>

#include "formats.h"
#include "stream_check.h"

using namespace coopt;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  NumberScanner in(text);
  std::vector<int> alignment = {7};
  const ReadStatus status = parse_alignment_vector(in, alignment);
  if (status == ReadStatus::OK) {
    if (alignment.empty() || alignment.size() > size) std::abort();
  } else if (alignment != std::vector<int>{7}) {
    std::abort();  // a refused file leaves the vector alone
  }
  check_scanner_against_stream<int>(text);
  return 0;
}
