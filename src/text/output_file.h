// An output file that appears whole or not at all.
//
// open() creates a temporary file beside the target (same directory, so the
// final rename cannot cross file systems); the text is buffered and written
// there (past the first buffer, by a second thread, so that formatting and
// writing overlap); commit() flushes, syncs, closes and renames it over the
// target.
// Until commit() succeeds the target keeps whatever it held before. Any
// failure removes the temporary file; so do SIGINT, SIGTERM and SIGHUP
// while it exists (SIGKILL cannot be caught: then a temporary file named
// "<target>.tmp.<pid>.<n>" stays behind until the next open() of the same
// target removes it, see below; the target is never half written).
//
// The replacement behaves like a shell redirection into the target, except
// that it is atomic:
// - A symbolic link is followed, through a chain of links, to the file it
//   names (which is created when the link dangles); the temporary file is
//   made beside that file and renamed over it, so the link stays a link.
//   A loop of links is a write error.
// - A replaced file keeps its permission bits, and its owner and group where
//   the process may set them (set-user-ID and set-group-ID only with them).
//   They are set on the temporary file before any content reaches it, so
//   the content is never readable by more users than the old file allowed.
//   A new file gets what open() would give: 0666 less the umask.
// - An existing file that open(O_WRONLY) could not open (a read-only file,
//   unless the process is privileged) is refused, though its directory
//   would allow a rename over it.
// - A hard link is split: the other names keep the old content.
//
// A target that exists and is neither a regular file nor a directory (a
// device such as /dev/null or /dev/full, a named pipe, a socket), directly
// or through links (/dev/stdout into a pipe included), is written in place,
// without a temporary file: it cannot be replaced by a rename. So is the
// process's own standard output when it is a regular file (talquin
// /dev/stdout ... > log), through standard output's own file description,
// after what the program printed there. A write error in place (/dev/full:
// no space) still makes finish() and commit() fail.
//
// Temporary files left by a killed run: open() removes those of its target,
// "<target>.tmp.<pid>.<n>" beside it, when all of these hold: no process
// has that pid (kill() says ESRCH), it is a regular file with one link owned
// by the effective user, and no process holds the lock that every writer
// keeps on its temporary file until the rename (this covers writers that
// the pid cannot see: another pid namespace, another host sharing the
// directory). Anything else is left alone.
#ifndef COOPT_OUTPUT_FILE_H
#define COOPT_OUTPUT_FILE_H

#include <memory>
#include <string>
#include <string_view>

namespace coopt {

class OutputFile {
 public:
  explicit OutputFile(std::string path);
  ~OutputFile();  // discards an uncommitted temporary file
  OutputFile(const OutputFile&) = delete;
  OutputFile& operator=(const OutputFile&) = delete;

  // Creates the temporary file. False when the target cannot be written:
  // its directory is missing or not writable, the target is a directory,
  // a file that open(O_WRONLY) would refuse, or a loop of links.
  bool open();
  void write(std::string_view text);
  // write(text) that takes text's storage instead of copying it, when it is
  // large: for text formatted elsewhere. text is left empty.
  void write_taking(std::string& text);
  // Completes the temporary file: flushed, synced and closed. False on any
  // failure, after which the temporary file is gone.
  bool finish();
  // Finishes if needed, then moves the file into place. False on any
  // failure, after which the temporary file is gone and the target unchanged.
  bool commit();
  void discard();

  const std::string& path() const { return path_; }

 private:
  class Writer;

  bool open_in_place(int fd);
  bool flush_buffer();
  bool stop_writer();
  void release_lock();

  std::string path_;
  std::string target_;  // path_ with its symbolic links followed
  std::string temp_path_;
  int fd_ = -1;
  int lock_fd_ = -1;  // keeps the temporary file's lock from open to rename
  int slot_ = -1;     // entry in the list of files to remove on a signal
  bool failed_ = false;
  bool finished_ = false;
  bool direct_ = false;  // writing straight into a device or pipe
  std::string buffer_;
  // Writes full buffers to a temporary file while the next one fills; none
  // when the thread could not start (the writes are then made here).
  std::unique_ptr<Writer> writer_;
  bool writer_tried_ = false;
};

// True when a and b name the same file once symbolic links are followed:
// the same device and inode when both exist; when neither exists, the same
// name in the same directory (by device and inode). False when only one
// exists, or either cannot be resolved (a loop, a missing directory).
bool same_file(const std::string& a, const std::string& b);

}  // namespace coopt

#endif
