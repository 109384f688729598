// An output file that appears whole or not at all.
//
// open() creates a temporary file beside the target (same directory, so the
// final rename cannot cross file systems); the text is buffered and written
// there; commit() flushes, syncs, closes and renames it over the target.
// Until commit() succeeds the target keeps whatever it held before. Any
// failure removes the temporary file; so do SIGINT, SIGTERM and SIGHUP
// while it exists (SIGKILL cannot be caught: then a temporary file named
// "<target>.tmp.<pid>.<n>" may stay behind, but the target is never half
// written).
//
// A target that exists and is neither a regular file nor a directory (a
// device such as /dev/null or /dev/full, a named pipe, a socket) is written
// directly, without a temporary file: it cannot be replaced by a rename.
// A write error there (/dev/full: no space) still makes finish() and
// commit() fail.
#ifndef OUTPUT_FILE_H
#define OUTPUT_FILE_H

#include <string>
#include <string_view>

class OutputFile {
 public:
  explicit OutputFile(std::string path);
  ~OutputFile();  // discards an uncommitted temporary file
  OutputFile(const OutputFile&) = delete;
  OutputFile& operator=(const OutputFile&) = delete;

  // Creates the temporary file. False when the target cannot be written:
  // its directory is missing or not writable, or the target is a directory.
  bool open();
  void write(std::string_view text);
  // Completes the temporary file: flushed, synced and closed. False on any
  // failure, after which the temporary file is gone.
  bool finish();
  // Finishes if needed, then moves the file into place. False on any
  // failure, after which the temporary file is gone and the target unchanged.
  bool commit();
  void discard();

  const std::string& path() const { return path_; }

 private:
  bool flush_buffer();

  std::string path_;
  std::string temp_path_;
  int fd_ = -1;
  int slot_ = -1;  // entry in the list of files to remove on a signal
  bool failed_ = false;
  bool finished_ = false;
  bool direct_ = false;  // writing straight into a device or pipe
  std::string buffer_;
};

#endif
