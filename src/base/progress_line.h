// The "progress = <percent>%" lines both programs print, in the default
// floating-point form of the stream (at most six significant digits).
#ifndef COOPT_PROGRESS_LINE_H
#define COOPT_PROGRESS_LINE_H

#include <ostream>

namespace coopt {

// done of total, as a percentage: done * 100.0 / total, multiplication first.
inline void write_progress_line(std::ostream& out, int done, int total) {
  const double percent = static_cast<double>(done) * 100.0 / static_cast<double>(total);
  out << "progress = " << percent << "%" << std::endl;
}

}  // namespace coopt

#endif
