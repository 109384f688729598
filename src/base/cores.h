// How many cores this process may run on.
#ifndef COOPT_CORES_H
#define COOPT_CORES_H

namespace coopt {

// The cores of the process's affinity mask (what a cluster's limit leaves
// it), else the machine's; at least 1.
int usable_cores();

}  // namespace coopt

#endif
