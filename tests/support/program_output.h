// What the two programs print and write for the worked example, and the
// banners and timing line of their standard output, shared by the
// black-box and fault tests.
#ifndef COOPT_TESTS_PROGRAM_OUTPUT_H
#define COOPT_TESTS_PROGRAM_OUTPUT_H

#include <cstddef>
#include <string>

// The timing lines, with the whole seconds left open: a run may cross a
// second boundary. Compare outputs through with_time_matched.
inline const std::string kTime = "\nTime = <digits> seconds.\n";

// out with its "Time = <n> seconds." line, n being whole seconds, written as
// in kTime; any other line, a time line included if malformed, is unchanged.
inline std::string with_time_matched(const std::string& out) {
  const std::string head = "Time = ";
  const std::string tail = " seconds.";
  std::string result;
  std::size_t at = 0;
  while (at < out.size()) {
    std::size_t end = out.find('\n', at);
    if (end == std::string::npos) end = out.size();
    std::string line = out.substr(at, end - at);
    if (line.size() > head.size() + tail.size() && line.rfind(head, 0) == 0 &&
        line.compare(line.size() - tail.size(), tail.size(), tail) == 0) {
      const std::string digits = line.substr(head.size(), line.size() - head.size() - tail.size());
      if (digits.find_first_not_of("0123456789") == std::string::npos)
        line = head + "<digits>" + tail;
    }
    result += line;
    if (end < out.size()) result += '\n';
    at = end + 1;
  }
  return result;
}

// The worked example: its only optimal assignment is 1, 0, 2 (cost 5).
inline const std::string kExample = "3 3\n4 1 3\n2 0 5\n3 2 2\n";
inline const std::string kExampleAlignment = "3\n1\n0\n2\n\n";
inline const std::string kExampleModified =
    "3 3\n"
    "1.00000000000 0.00000000000 1.00000000000 \n"
    "0.00000000000 0.00000000000 4.00000000000 \n"
    "0.00000000000 1.00000000000 0.00000000000 \n";

inline std::string talquin_banner(const std::string& align, const std::string& mod,
                                  const std::string& ori) {
  return "Program: talquin\n\n"
         "Output alignment will be stored at: " + align + "\n"
         "Output modified paired cost matrix will be stored at: " + mod + "\n"
         "Input original paired cost matrix will be read at: " + ori + "\n\n";
}

inline std::string vornish_banner(const std::string& pairs, const std::string& align,
                                  const std::string& mod, const std::string& ori, int start,
                                  int end) {
  return "Program: vornish\n\n"
         "Output optimal pairs will be stored at: " + pairs + "\n"
         "Input optimal alignment will be read at: " + align + "\n"
         "Input modified paired cost matrix file will be read at: " + mod + "\n"
         "Input original paired cost matrix file will be read at: " + ori + "\n"
         "Input start row index: " + std::to_string(start) + "\n"
         "Input end row index: " + std::to_string(end) + "\n\n";
}

#endif
