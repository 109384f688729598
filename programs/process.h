// What both programs' main functions do around their work.
#ifndef COOPT_PROCESS_H
#define COOPT_PROCESS_H

namespace coopt {

// Ignores SIGPIPE (so that a reader that went away is a write error to
// report rather than a silent death), gives a closed standard input or
// error /dev/null so that no file opened later can take their number and
// receive stray text, and returns false, after saying so on standard error,
// when standard output is closed.
bool prepare_standard_streams();
// Flushes standard output; false, with "Error writing standard output" on
// standard error, when anything written there was lost.
bool standard_output_ok();
// Prepares the standard streams, runs program(argc, argv), and turns
// exhausted memory into "Out of memory" and exit status 1 (output files
// still being written are removed on the way out). Returns the exit status.
int run_program(int (*program)(int, char**), int argc, char** argv);

}  // namespace coopt

#endif
