/*
 * Gathers text in memory and writes it in large blocks to a temporary file, which a rename then
 * puts over the target, or straight to a target such as a device or pipe. The calls run open,
 * write, commit, and commit calls finish itself when needed. A write error is only remembered, and
 * surfaces when finish runs. A process-wide table of temporary paths, shared by the objects and
 * the signal handler, tells the handler what to unlink.
 */
#include "output_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <utility>

namespace {

constexpr std::size_t kFlushAt = 1 << 20;

// Temporary files that a terminating signal must remove. Fixed storage: the
// handler may only call async-signal-safe functions.
constexpr int kSlots = 8;
constexpr std::size_t kPathMax = 4096;
char g_temp_paths[kSlots][kPathMax];
volatile std::sig_atomic_t g_slot_used[kSlots];
bool g_handlers_installed = false;

extern "C" void remove_temp_files_and_reraise(int signal_number) {
  for (int i = 0; i < kSlots; i++) {
    if (g_slot_used[i]) unlink(g_temp_paths[i]);
  }
  // With the default action restored, raising the signal again ends the process with that signal
  // as its cause, as the parent expects.
  std::signal(signal_number, SIG_DFL);
  std::raise(signal_number);
}

int register_temp(const std::string& path) {
  // Equal length is refused too, since the terminating zero needs a byte. A result of -1 does not
  // stop the output: the file is then just not removed on a signal.
  if (path.size() >= kPathMax) return -1;
  if (!g_handlers_installed) {
    g_handlers_installed = true;
    for (int s : {SIGINT, SIGTERM, SIGHUP}) {
      struct sigaction action {};
      action.sa_handler = remove_temp_files_and_reraise;
      sigemptyset(&action.sa_mask);
      sigaction(s, &action, nullptr);
    }
  }
  for (int i = 0; i < kSlots; i++) {
    if (!g_slot_used[i]) {
      std::memcpy(g_temp_paths[i], path.c_str(), path.size() + 1);
      // Keeps the compiler from setting the flag before the path is complete, as the handler could
      // then unlink a half-copied name.
      std::atomic_signal_fence(std::memory_order_seq_cst);
      g_slot_used[i] = 1;
      return i;
    }
  }
  return -1;
}

void unregister_temp(int slot) {
  if (slot >= 0) g_slot_used[slot] = 0;
}

bool write_all(int fd, const char* data, std::size_t size) {
  while (size > 0) {
    const ssize_t done = ::write(fd, data, size);
    if (done < 0 && errno == EINTR) continue;
    // A short write continues with the rest; a write of zero bytes counts as failure, or the loop
    // might never end.
    if (done <= 0) return false;
    data += done;
    size -= static_cast<std::size_t>(done);
  }
  return true;
}

}  // namespace

OutputFile::OutputFile(std::string path) : path_(std::move(path)) {}

OutputFile::~OutputFile() { discard(); }

bool OutputFile::open() {
  struct stat st;
  if (path_.empty()) return false;
  if (stat(path_.c_str(), &st) == 0) {
    if (S_ISDIR(st.st_mode)) return false;
    if (!S_ISREG(st.st_mode)) {
      // A device, pipe or socket is written in place: it cannot be replaced
      // by a rename (and must not be: renaming over /dev/full would swap the
      // device for a plain file).
      const int fd = ::open(path_.c_str(), O_WRONLY | O_CLOEXEC);
      if (fd < 0) return false;
      fd_ = fd;
      direct_ = true;
      failed_ = false;
      finished_ = false;
      buffer_.clear();
      return true;
    }
  }
  direct_ = false;
  static unsigned counter = 0;
  for (int attempt = 0; attempt < 100; attempt++) {
    std::string candidate = path_ + ".tmp." + std::to_string(getpid()) + "." +
                            std::to_string(counter++);
    // 0666 under the umask: the file gets the permissions of any new file.
    const int fd = ::open(candidate.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd >= 0) {
      fd_ = fd;
      temp_path_ = std::move(candidate);
      slot_ = register_temp(temp_path_);
      failed_ = false;
      finished_ = false;
      buffer_.clear();
      buffer_.reserve(kFlushAt + 4096);
      return true;
    }
    // Only a name already taken is worth another try with the next counter value.
    if (errno != EEXIST) return false;
  }
  return false;
}

bool OutputFile::flush_buffer() {
  if (!failed_ && !write_all(fd_, buffer_.data(), buffer_.size())) failed_ = true;
  // Cleared after a failure too, so later writes cannot pile up in memory.
  buffer_.clear();
  return !failed_;
}

void OutputFile::write(std::string_view text) {
  if (fd_ < 0) {
    failed_ = true;
    return;
  }
  buffer_.append(text);
  if (buffer_.size() >= kFlushAt) flush_buffer();
}

bool OutputFile::finish() {
  if (finished_) return true;
  if (fd_ < 0) return false;
  bool ok = flush_buffer();
  ok = ok && (direct_ || fsync(fd_) == 0);
  // The close comes first in the expression so that it runs even when flushing or syncing failed.
  ok = (::close(fd_) == 0) && ok;
  fd_ = -1;
  if (!ok) {
    discard();
    return false;
  }
  finished_ = true;
  return true;
}

bool OutputFile::commit() {
  if (!finish()) return false;
  if (direct_) {
    finished_ = false;
    return true;
  }
  const bool ok = std::rename(temp_path_.c_str(), path_.c_str()) == 0;
  if (!ok) unlink(temp_path_.c_str());
  // Released only after the rename: a signal in between finds the temporary name already gone.
  unregister_temp(slot_);
  slot_ = -1;
  temp_path_.clear();
  finished_ = false;
  return ok;
}

void OutputFile::discard() {
  if (fd_ >= 0) {
    ::close(fd_);
    fd_ = -1;
  }
  if (!temp_path_.empty()) {
    unlink(temp_path_.c_str());
    temp_path_.clear();
  }
  unregister_temp(slot_);
  slot_ = -1;
  buffer_.clear();
  finished_ = false;
}
