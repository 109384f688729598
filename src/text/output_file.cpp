#include "output_file.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <condition_variable>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <deque>
#include <exception>
#include <mutex>
#include <thread>
#include <utility>
#include <vector>

namespace coopt {

namespace {

// Large enough that system calls cost nothing next to formatting; small
// enough not to count in the peak of a program that writes while it holds
// its matrices.
constexpr std::size_t FLUSH_AT = 1 << 16;
// Written bytes handed to the disk at a time.
constexpr std::size_t WRITE_BACK_AT = std::size_t{4} << 20;

// Temporary files that a terminating signal must remove. Fixed storage: the
// handler may only call async-signal-safe functions.
constexpr int SLOTS = 8;
constexpr std::size_t PATH_MAX_LENGTH = 4096;
char g_temp_paths[SLOTS][PATH_MAX_LENGTH];
volatile std::sig_atomic_t g_slot_used[SLOTS];
bool g_handlers_installed = false;

extern "C" void remove_temp_files_and_reraise(int signal_number) {
  for (int i = 0; i < SLOTS; i++) {
    if (g_slot_used[i]) unlink(g_temp_paths[i]);
  }
  std::signal(signal_number, SIG_DFL);
  std::raise(signal_number);
}

int register_temp(const std::string& path) {
  if (path.size() >= PATH_MAX_LENGTH) return -1;
  if (!g_handlers_installed) {
    g_handlers_installed = true;
    for (int s : {SIGINT, SIGTERM, SIGHUP}) {
      struct sigaction action {};
      action.sa_handler = remove_temp_files_and_reraise;
      sigemptyset(&action.sa_mask);
      sigaction(s, &action, nullptr);
    }
  }
  for (int i = 0; i < SLOTS; i++) {
    if (!g_slot_used[i]) {
      std::memcpy(g_temp_paths[i], path.c_str(), path.size() + 1);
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
    if (done <= 0) return false;
    data += done;
    size -= static_cast<std::size_t>(done);
  }
  return true;
}

// The kernel's own bound on the links followed in one path lookup.
constexpr int MAX_LINKS = 40;

// "d/e/f" -> "d/e/" and "f"; "f" -> "" and "f"; "/f" -> "/" and "f".
std::pair<std::string, std::string> split_directory(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  if (slash == std::string::npos) return {std::string(), path};
  return {path.substr(0, slash + 1), path.substr(slash + 1)};
}

const char* directory_or_dot(const std::string& directory) {
  return directory.empty() ? "." : directory.c_str();
}

enum class Resolved { exists, missing, failed };

// Follows path through its chain of symbolic links, as open() does for the
// last component. target gets the path of the file at the end of the chain
// and st its lstat when it exists. A relative link is read from the
// directory holding the link: prefixing that directory's path as written
// (not normalised) lets the kernel resolve "..", and links among the
// directories, exactly as it would through the link itself.
Resolved resolve_links(const std::string& path, std::string& target, struct stat& st) {
  std::string current = path;
  for (int links = 0; links <= MAX_LINKS; links++) {
    if (lstat(current.c_str(), &st) != 0) {
      if (errno != ENOENT) return Resolved::failed;
      target = std::move(current);
      return Resolved::missing;
    }
    if (!S_ISLNK(st.st_mode)) {
      target = std::move(current);
      return Resolved::exists;
    }
    char buffer[PATH_MAX_LENGTH];
    const ssize_t size = readlink(current.c_str(), buffer, sizeof buffer);
    if (size <= 0 || static_cast<std::size_t>(size) >= sizeof buffer) return Resolved::failed;
    std::string next(buffer, static_cast<std::size_t>(size));
    if (next[0] != '/') next = split_directory(current).first + next;
    current = std::move(next);
  }
  errno = ELOOP;
  return Resolved::failed;
}

// Gives the freshly created file fd the owner, group and permission bits of
// old. Ownership first: chown clears the set-ID bits. A process that may not
// give a file away still keeps the group when it belongs to it. The set-ID
// bits are kept only with the owner or group they refer to.
bool take_attributes(int fd, const struct stat& old) {
  struct stat now;
  if (fstat(fd, &now) != 0) return false;
  if (now.st_uid != old.st_uid || now.st_gid != old.st_gid) {
    if (fchown(fd, old.st_uid, old.st_gid) != 0) {
      if (errno != EPERM && errno != EINVAL) return false;
      if (fchown(fd, static_cast<uid_t>(-1), old.st_gid) != 0 && errno != EPERM &&
          errno != EINVAL)
        return false;
    }
    if (fstat(fd, &now) != 0) return false;
  }
  mode_t mode = old.st_mode & 07777;
  if (now.st_uid != old.st_uid) mode &= ~static_cast<mode_t>(S_ISUID);
  if (now.st_gid != old.st_gid) mode &= ~static_cast<mode_t>(S_ISGID);
  return fchmod(fd, mode) == 0;
}

// The pid of a name "<pid>.<n>" in the canonical decimal form that open()
// writes; 0 for anything else.
pid_t temp_suffix_pid(std::string_view suffix) {
  const std::size_t dot = suffix.find('.');
  if (dot == std::string_view::npos) return 0;
  const auto canonical_number = [](std::string_view digits) {
    if (digits.empty() || digits.size() > 18 || (digits.size() > 1 && digits[0] == '0')) return false;
    for (char c : digits)
      if (c < '0' || c > '9') return false;
    return true;
  };
  const std::string_view pid_digits = suffix.substr(0, dot);
  if (!canonical_number(pid_digits) || !canonical_number(suffix.substr(dot + 1))) return 0;
  long long pid = 0;
  for (char c : pid_digits) pid = pid * 10 + (c - '0');
  const pid_t narrowed = static_cast<pid_t>(pid);
  return narrowed == pid && narrowed > 0 ? narrowed : 0;
}

// Removes the temporary files of target that a killed run left behind. Each
// condition alone may be fooled (a pid from another pid namespace or host,
// a file someone else made with a look-alike name); together they only let
// through a file of ours whose writer is gone. Best effort: any doubt or
// error keeps the file.
void remove_stale_temporaries(const std::string& target) {
  const auto [directory, name] = split_directory(target);
  DIR* listing = opendir(directory_or_dot(directory));
  if (listing == nullptr) return;
  const int directory_fd = dirfd(listing);
  const std::string prefix = name + ".tmp.";
  const uid_t user = geteuid();
  while (const dirent* entry = readdir(listing)) {
    const std::string_view entry_name = entry->d_name;
    if (!entry_name.starts_with(prefix)) continue;
    const pid_t pid = temp_suffix_pid(entry_name.substr(prefix.size()));
    // Also keeps this process's own files: kill() finds it alive.
    if (pid == 0 || kill(pid, 0) == 0 || errno != ESRCH) continue;
    struct stat seen;
    if (fstatat(directory_fd, entry->d_name, &seen, AT_SYMLINK_NOFOLLOW) != 0) continue;
    if (!S_ISREG(seen.st_mode) || seen.st_uid != user || seen.st_nlink != 1) continue;
    const int fd =
        openat(directory_fd, entry->d_name, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) continue;
    struct stat opened;
    struct stat again;
    // A shared lock: it needs only read access (also where locks go through
    // a network file system) and still fails while a writer holds its own.
    if (fstat(fd, &opened) == 0 && opened.st_dev == seen.st_dev && opened.st_ino == seen.st_ino &&
        flock(fd, LOCK_SH | LOCK_NB) == 0 &&
        fstatat(directory_fd, entry->d_name, &again, AT_SYMLINK_NOFOLLOW) == 0 &&
        again.st_dev == seen.st_dev && again.st_ino == seen.st_ino)
      unlinkat(directory_fd, entry->d_name, 0);
    ::close(fd);
  }
  closedir(listing);
}

}  // namespace

OutputFile::OutputFile(std::string path) : path_(std::move(path)) {}

OutputFile::~OutputFile() { discard(); }

bool OutputFile::open_in_place(int fd) {
  if (fd < 0) return false;
  fd_ = fd;
  direct_ = true;
  failed_ = false;
  finished_ = false;
  return true;
}

bool OutputFile::open() {
  discard();
  if (path_.empty()) return false;
  // What the kernel finds at the path: /dev/stdout and /proc/self/fd/1 lead
  // to a pipe or terminal that no chain of names reaches, and to the
  // process's own standard output, which a rename would replace (a log
  // taken with "> log" would lose what the program printed before). Both
  // are written in place, the latter through standard output's own
  // description, after what it printed.
  struct stat seen;
  if (::stat(path_.c_str(), &seen) == 0) {
    struct stat own_output;
    if (S_ISREG(seen.st_mode) && fstat(STDOUT_FILENO, &own_output) == 0 &&
        own_output.st_dev == seen.st_dev && own_output.st_ino == seen.st_ino) {
      return open_in_place(fcntl(STDOUT_FILENO, F_DUPFD_CLOEXEC, 0));
    }
    if (!S_ISREG(seen.st_mode) && !S_ISDIR(seen.st_mode)) {
      return open_in_place(::open(path_.c_str(), O_WRONLY | O_CLOEXEC));
    }
  }
  struct stat st;
  std::string target;
  const Resolved found = resolve_links(path_, target, st);
  if (found == Resolved::failed) return false;
  const bool replacing = found == Resolved::exists;
  if (replacing) {
    if (S_ISDIR(st.st_mode)) return false;
    if (!S_ISREG(st.st_mode)) {
      // A device, pipe or socket is written in place: it cannot be replaced
      // by a rename (and must not be: renaming over /dev/full would swap the
      // device for a plain file).
      return open_in_place(::open(target.c_str(), O_WRONLY | O_CLOEXEC));
    }
    // The directory may allow a rename over a file that open() would not
    // write into; the rename must not be a way around the file's own mode.
    if (faccessat(AT_FDCWD, target.c_str(), W_OK, AT_EACCESS) != 0) return false;
  }
  direct_ = false;
  remove_stale_temporaries(target);
  static unsigned counter = 0;
  for (int attempt = 0; attempt < 100; attempt++) {
    std::string candidate = target + ".tmp." + std::to_string(getpid()) + "." +
                            std::to_string(counter++);
    // A new file: 0666 under the umask, as open() gives any new file. A
    // replacement: private until it carries the old file's owner and mode.
    const int fd = ::open(candidate.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC,
                          replacing ? 0600 : 0666);
    if (fd >= 0) {
      fd_ = fd;
      temp_path_ = std::move(candidate);
      target_ = target;
      slot_ = register_temp(temp_path_);
      failed_ = false;
      finished_ = false;
      if (replacing && !take_attributes(fd_, st)) {
        discard();
        return false;
      }
      // Marks the file as having a live writer for remove_stale_temporaries
      // elsewhere. The duplicate shares the lock and outlives the close in
      // finish(), up to the rename. Without locks, the pid check remains.
      if (flock(fd_, LOCK_EX | LOCK_NB) == 0) lock_fd_ = fcntl(fd_, F_DUPFD_CLOEXEC, 0);
      buffer_.reserve(FLUSH_AT + 4096);
      writer_tried_ = false;
      return true;
    }
    if (errno != EEXIST) return false;
  }
  return false;
}

// Writes the buffers handed to it, in order, on a thread of its own, at
// most two waiting: the text of a large file is formatted while the kernel
// copies the previous part. The disk is asked to start on every few
// megabytes written, so that the sync at the end has little left to wait
// for (only a hint: the sync reports any error).
class OutputFile::Writer {
 public:
  explicit Writer(int fd) : fd_(fd), thread_([this] { run(); }) {}
  ~Writer() { stop(); }

  // False once a write has failed.
  bool submit(std::string& buffer) {
    std::unique_lock<std::mutex> lock(mutex_);
    changed_.wait(lock, [&] { return waiting_.size() < 2 || failed_; });
    if (failed_) return false;
    std::string chunk;
    if (!spare_.empty()) {
      chunk = std::move(spare_.back());
      spare_.pop_back();
    }
    chunk.swap(buffer);
    buffer.clear();
    waiting_.push_back(std::move(chunk));
    changed_.notify_all();
    return true;
  }

  // Writes what is waiting, then ends the thread. False if a write failed.
  bool stop() {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      closing_ = true;
    }
    changed_.notify_all();
    if (thread_.joinable()) thread_.join();
    return !failed_;
  }

 private:
  void run() {
    std::size_t written = 0;
    std::size_t started = 0;
    for (;;) {
      std::string chunk;
      {
        std::unique_lock<std::mutex> lock(mutex_);
        changed_.wait(lock, [&] { return !waiting_.empty() || closing_; });
        if (waiting_.empty()) return;
        chunk = std::move(waiting_.front());
        waiting_.pop_front();
      }
      changed_.notify_all();
      const bool ok = !failed_ && write_all(fd_, chunk.data(), chunk.size());
      written += chunk.size();
#ifdef __linux__
      if (ok && written - started >= WRITE_BACK_AT) {
        sync_file_range(fd_, static_cast<off_t>(started), static_cast<off_t>(written - started),
                        SYNC_FILE_RANGE_WRITE);
        started = written;
      }
#endif
      std::lock_guard<std::mutex> lock(mutex_);
      if (!ok) failed_ = true;
      chunk.clear();
      spare_.push_back(std::move(chunk));
      changed_.notify_all();
    }
  }

  const int fd_;
  std::mutex mutex_;
  std::condition_variable changed_;
  std::deque<std::string> waiting_;
  std::vector<std::string> spare_;
  bool closing_ = false;
  bool failed_ = false;
  std::thread thread_;  // last: starts once the rest exists
};

bool OutputFile::flush_buffer() {
  if (failed_) {
    buffer_.clear();
    return false;
  }
  if (!writer_ && !writer_tried_ && !direct_ && buffer_.size() >= FLUSH_AT) {
    writer_tried_ = true;
    try {
      writer_ = std::make_unique<Writer>(fd_);
    } catch (const std::exception&) {
      // No thread: the writes are made here.
    }
  }
  if (writer_) {
    if (!writer_->submit(buffer_)) failed_ = true;
    buffer_.reserve(FLUSH_AT + 4096);
  } else {
    if (!write_all(fd_, buffer_.data(), buffer_.size())) failed_ = true;
    buffer_.clear();
  }
  return !failed_;
}

// Ends the writer thread, if any, once it has written everything handed to
// it. False if any of its writes failed.
bool OutputFile::stop_writer() {
  if (!writer_) return true;
  const bool ok = writer_->stop();
  writer_.reset();
  if (!ok) failed_ = true;
  return ok;
}

void OutputFile::write(std::string_view text) {
  if (fd_ < 0) {
    failed_ = true;
    return;
  }
  buffer_.append(text);
  if (buffer_.size() >= FLUSH_AT) flush_buffer();
}

void OutputFile::write_taking(std::string& text) {
  if (fd_ < 0 || text.size() < FLUSH_AT || (!buffer_.empty() && !flush_buffer())) {
    write(text);
    text.clear();
    return;
  }
  // What was written before is on its way: text goes next, whole.
  buffer_.swap(text);
  flush_buffer();
  text.clear();
}

bool OutputFile::finish() {
  if (finished_) return true;
  if (fd_ < 0) return false;
  bool ok = flush_buffer();
  ok = stop_writer() && ok;
  ok = ok && (direct_ || fsync(fd_) == 0);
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
  const bool ok = std::rename(temp_path_.c_str(), target_.c_str()) == 0;
  if (!ok) unlink(temp_path_.c_str());
  release_lock();
  unregister_temp(slot_);
  slot_ = -1;
  temp_path_.clear();
  finished_ = false;
  return ok;
}

void OutputFile::discard() {
  stop_writer();
  if (fd_ >= 0) {
    ::close(fd_);
    fd_ = -1;
  }
  if (!temp_path_.empty()) {
    unlink(temp_path_.c_str());
    temp_path_.clear();
  }
  release_lock();
  unregister_temp(slot_);
  slot_ = -1;
  buffer_.clear();
  finished_ = false;
}

void OutputFile::release_lock() {
  if (lock_fd_ >= 0) {
    ::close(lock_fd_);
    lock_fd_ = -1;
  }
}

bool same_file(const std::string& a, const std::string& b) {
  std::string target_a;
  std::string target_b;
  struct stat st_a;
  struct stat st_b;
  const Resolved found_a = resolve_links(a, target_a, st_a);
  const Resolved found_b = resolve_links(b, target_b, st_b);
  if (found_a == Resolved::failed || found_b == Resolved::failed || found_a != found_b) return false;
  if (found_a == Resolved::exists) return st_a.st_dev == st_b.st_dev && st_a.st_ino == st_b.st_ino;
  // Neither exists yet: both would be created under the same name in the
  // same directory, however that directory is spelt.
  const auto [directory_a, name_a] = split_directory(target_a);
  const auto [directory_b, name_b] = split_directory(target_b);
  if (name_a != name_b || name_a.empty()) return false;
  if (stat(directory_or_dot(directory_a), &st_a) != 0 ||
      stat(directory_or_dot(directory_b), &st_b) != 0)
    return false;
  return st_a.st_dev == st_b.st_dev && st_a.st_ino == st_b.st_ino;
}

}  // namespace coopt
