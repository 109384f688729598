// text_timer <matrix> <output>: the text of a paired cost matrix, read and
// written apart (the programs report whole runs only). Prints the seconds
// of: reading <matrix> into memory; formatting it into /dev/null (written in
// place, so nothing but the formatting and the writes' copies); and writing
// it to <output> as the programs do, by phase: the text into the temporary
// file (formatting, page faults of the page cache), finish (its fsync) and
// the rename into place. Then the rates in GB/s (10^9 bytes) of the file
// read and of the text written. The cells of long texts are marked as
// talquin's reading marks them.
#include <sys/stat.h>

#include <chrono>
#include <cstdio>
#include <string>

#include "formats.h"

namespace {

double seconds_since(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

double file_bytes(const std::string& path) {
  struct stat st;
  return stat(path.c_str(), &st) == 0 ? static_cast<double>(st.st_size) : 0.0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: text_timer <matrix> <output>\n");
    return 1;
  }
  const std::string input = argv[1];
  const std::string output = argv[2];
  coopt::Matrix<double> matrix;
  coopt::BinaryCells long_texts;  // marked as talquin marks them
  auto start = std::chrono::steady_clock::now();
  if (coopt::read_paired_cost_matrix(matrix, input, &long_texts) != coopt::ReadStatus::OK) {
    std::fprintf(stderr, "text_timer: cannot read %s\n", input.c_str());
    return 1;
  }
  const double read = seconds_since(start);

  start = std::chrono::steady_clock::now();
  {
    coopt::OutputFile sink("/dev/null");
    if (!sink.open()) return 1;
    coopt::write_paired_cost_matrix(sink, matrix);
    if (!sink.commit()) return 1;
  }
  const double format = seconds_since(start);

  coopt::OutputFile out(output);
  start = std::chrono::steady_clock::now();
  if (!out.open()) return 1;
  coopt::write_paired_cost_matrix(out, matrix);
  const double text = seconds_since(start);
  start = std::chrono::steady_clock::now();
  if (!out.finish()) return 1;
  const double sync = seconds_since(start);
  start = std::chrono::steady_clock::now();
  if (!out.commit()) return 1;
  const double rename = seconds_since(start);

  const double in_bytes = file_bytes(input);
  const double out_bytes = file_bytes(output);
  const double write = text + sync + rename;
  std::printf("read %.3f s  format %.3f s  write %.3f s (text %.3f, fsync %.3f, rename %.3f)\n", read, format,
              write, text, sync, rename);
  std::printf("read %.2f GB/s  format %.2f GB/s  write %.2f GB/s\n", in_bytes / read / 1e9, out_bytes / format / 1e9,
              out_bytes / write / 1e9);
  return 0;
}
