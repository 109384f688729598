// What a long solve or enumeration throws when its stop flag is raised.
#ifndef COOPT_STOPPED_H
#define COOPT_STOPPED_H

#include <exception>

namespace coopt {

struct Stopped : std::exception {
  const char* what() const noexcept override { return "stopped"; }
};

}  // namespace coopt

#endif
