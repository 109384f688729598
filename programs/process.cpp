#include "process.h"

#include <fcntl.h>
#include <unistd.h>

#include <csignal>
#include <iostream>
#include <new>

namespace coopt {

bool prepare_standard_streams() {
  std::signal(SIGPIPE, SIG_IGN);
  const int flags[3] = {O_RDONLY, O_WRONLY, O_WRONLY};
  bool output_open = true;
  for (int fd = 0; fd < 3; fd++) {
    if (fcntl(fd, F_GETFD) != -1) continue;
    if (fd == 1) output_open = false;
    // Fill the number so that a file opened later cannot take it; open
    // returns the lowest free number, which is this one.
    const int filler = ::open("/dev/null", flags[fd]);
    if (filler >= 0 && filler != fd) ::close(filler);
  }
  if (!output_open) {
    std::cout.setstate(std::ios::badbit);
    std::cerr << "Error writing standard output" << std::endl;
  }
  return output_open;
}

bool standard_output_ok() {
  std::cout.flush();
  if (std::cout.good()) return true;
  std::cerr << "Error writing standard output" << std::endl;
  return false;
}

int run_program(int (*program)(int, char**), int argc, char** argv) {
  if (!prepare_standard_streams()) return 1;
  try {
    return program(argc, argv);
  } catch (const std::bad_alloc&) {
    std::cerr << "Out of memory" << std::endl;
    return 1;
  }
}

}  // namespace coopt
