// How much more memory this process may take before the system refuses it
// or its kernel ends it: the least of what the machine has available, what
// its control group allows beyond its use, and its address-space limit.
// Searches whose memory grows with their answer (the k best) stop short of
// it and say so, where an allocation would otherwise succeed on
// overcommitted memory and the process later die to the out-of-memory
// killer with no message.
#ifndef COOPT_MEMORY_ROOM_H
#define COOPT_MEMORY_ROOM_H

#include <cstddef>

namespace coopt {

// In bytes; SIZE_MAX when nothing bounds it that can be read.
std::size_t memory_room();

}  // namespace coopt

#endif
