// How OutputFile replaces what is already at its path: permission bits and
// owner kept, read-only files refused, symbolic links written through,
// devices written in place, temporary files of killed runs cleared, and
// same_file's notion of one file.
#include <fcntl.h>
#include <grp.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "output_file.h"
#include "support/temp_dir.h"

namespace {

using namespace coopt;
namespace fs = std::filesystem;

constexpr uid_t kNobody = 65534;
constexpr gid_t kNogroup = 65534;

bool privileged() { return geteuid() == 0; }


struct stat lstat_of(const std::string& path) {
  struct stat st {};
  if (lstat(path.c_str(), &st) != 0) st.st_mode = 0;
  return st;
}

std::string octal(unsigned mode) {
  std::ostringstream text;
  text << std::oct << mode;
  return text.str();
}

// Writes text through an OutputFile; "" on success, else what failed.
std::string replace(const std::string& path, const std::string& text) {
  OutputFile out(path);
  if (!out.open()) return "open";
  out.write(text);
  return out.commit() ? "" : "commit";
}

class ScopedUmask {
 public:
  explicit ScopedUmask(mode_t mask) : old_(umask(mask)) {}
  ~ScopedUmask() { umask(old_); }

 private:
  mode_t old_;
};

// Runs check as an unprivileged user: in a child process that drops to
// nobody when the tests run as root, directly otherwise. check returns ""
// when all is well, else a description of what went wrong.
std::string as_unprivileged(const std::function<std::string()>& check) {
  if (!privileged()) return check();
  int channel[2];
  if (pipe(channel) != 0) return "pipe failed";
  const pid_t child = fork();
  if (child < 0) return "fork failed";
  if (child == 0) {
    close(channel[0]);
    std::string result;
    if (setgroups(0, nullptr) != 0 || setgid(kNogroup) != 0 || setuid(kNobody) != 0)
      result = "cannot drop privileges";
    else
      result = check();
    const ssize_t ignored = ::write(channel[1], result.data(), result.size());
    (void)ignored;
    _exit(0);
  }
  close(channel[1]);
  std::string result;
  char buffer[512];
  ssize_t n;
  while ((n = read(channel[0], buffer, sizeof buffer)) > 0) result.append(buffer, n);
  close(channel[0]);
  int status = 0;
  waitpid(child, &status, 0);
  if (!WIFEXITED(status)) return "the unprivileged check did not exit";
  return result;
}

// A pid that no process has: a child that has exited and been reaped.
pid_t dead_pid() {
  const pid_t child = fork();
  if (child == 0) _exit(0);
  int status;
  waitpid(child, &status, 0);
  return child;
}

// ---------------------------------------------------------------------------
// Permission bits and owner.

TEST(OutputFile, ReplacementKeepsModeAndOwnerFromTheFirstByte) {
  struct Case {
    mode_t mode;
    uid_t uid;  // kNobody needs root to set up; other cases use our own ids
    gid_t gid;
  };
  const uid_t me = geteuid();
  const gid_t my_group = getegid();
  const std::vector<Case> cases = {
      {0600, me, my_group},
      {0640, me, my_group},
      {0604, me, my_group},
      {0755, me, my_group},
      // Root may write a read-only file (open(O_WRONLY) lets it), so it may
      // replace one; the replacement stays read-only.
      {0444, me, my_group},
      {0600, kNobody, kNogroup},
      {0640, kNobody, my_group},
      // Set-ID bits stay with the owner and group they were granted for.
      {04750, kNobody, kNogroup},
      {02750, me, kNogroup},
  };
  const ScopedUmask mask(022);
  for (const auto& c : cases) {
    SCOPED_TRACE(octal(c.mode) + " " + std::to_string(c.uid) + ":" + std::to_string(c.gid));
    if ((c.uid != me || c.gid != my_group) && !privileged()) {
      std::cout << "[ SKIPPED  ] row needs root to give a file away\n";
      continue;
    }
    TempDir dir;
    dir.write("out", "old\n");
    const std::string out_path = dir.file("out");
    ASSERT_EQ(chown(out_path.c_str(), c.uid, c.gid), 0);
    ASSERT_EQ(chmod(out_path.c_str(), c.mode), 0);

    OutputFile out(out_path);
    ASSERT_TRUE(out.open());
    // Before any content: the temporary file is already as private as the
    // old one and belongs to the same owner.
    const auto temporaries = dir.temporaries();
    ASSERT_EQ(temporaries.size(), 1u);
    const struct stat early = lstat_of(dir.file(temporaries[0]));
    EXPECT_EQ(octal(early.st_mode & 07777), octal(c.mode));
    EXPECT_EQ(early.st_uid, c.uid);
    EXPECT_EQ(early.st_gid, c.gid);

    out.write("new\n");
    ASSERT_TRUE(out.commit());
    EXPECT_EQ(dir.read("out"), "new\n");
    const struct stat after = lstat_of(out_path);
    EXPECT_TRUE(S_ISREG(after.st_mode));
    EXPECT_EQ(octal(after.st_mode & 07777), octal(c.mode));
    EXPECT_EQ(after.st_uid, c.uid);
    EXPECT_EQ(after.st_gid, c.gid);
    EXPECT_TRUE(dir.temporaries().empty());
  }
}

TEST(OutputFile, NewFileGetsTheModeOfAPlainOpen) {
  for (const mode_t umask_value : {022, 077, 002, 0, 0277}) {
    SCOPED_TRACE("umask " + octal(umask_value));
    TempDir dir;
    {
      const ScopedUmask mask(umask_value);
      ASSERT_EQ(replace(dir.file("new"), "text\n"), "");
    }
    const struct stat st = lstat_of(dir.file("new"));
    EXPECT_EQ(octal(st.st_mode & 07777), octal(0666 & ~umask_value));
    EXPECT_EQ(st.st_uid, geteuid());
    EXPECT_EQ(dir.read("new"), "text\n");
  }
}

TEST(OutputFile, FileThatAPlainOpenCouldNotWriteIsRefused) {
  // Seen by nobody in a directory nobody may write to: the rename would
  // succeed, but open(O_WRONLY) on the file itself would not.
  struct Case {
    mode_t mode;
    bool owned_by_nobody;
    bool writable;
    mode_t mode_after;
    std::string text = "new\n";
  };
  const std::vector<Case> cases = {
      {0444, true, false, 0444},
      {0400, true, false, 0400},
      {0644, false, false, 0644},  // someone else's file, readable only
      {0644, true, true, 0644},
      {0666, false, true, 0666},   // someone else's, but open to all: ours after
      // Ours after, so the set-ID bits granted to the old owner and group
      // must not come along. Empty: a write would clear them by itself.
      {06777, false, true, 0777, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(octal(c.mode) + (c.owned_by_nobody ? " own file" : " other's file"));
    if (!privileged() && !c.owned_by_nobody) {
      std::cout << "[ SKIPPED  ] row needs root to set up another user's file\n";
      continue;
    }
    TempDir dir;
    dir.write("out", "old\n");
    const std::string out_path = dir.file("out");
    if (privileged()) {
      ASSERT_EQ(chown(dir.path().c_str(), kNobody, kNogroup), 0);
      const uid_t owner = c.owned_by_nobody ? kNobody : 0;
      ASSERT_EQ(chown(out_path.c_str(), owner, owner == 0 ? 0 : kNogroup), 0);
    }
    ASSERT_EQ(chmod(out_path.c_str(), c.mode), 0);
    const std::string problem = as_unprivileged([&]() -> std::string {
      const std::string outcome = replace(out_path, c.text);
      if (c.writable && !outcome.empty()) return "refused a writable file: " + outcome;
      if (!c.writable && outcome != "open") return "replaced a file it could not open";
      return "";
    });
    EXPECT_EQ(problem, "");
    EXPECT_EQ(dir.read("out"), c.writable ? c.text : "old\n");
    EXPECT_EQ(octal(lstat_of(out_path).st_mode & 07777), octal(c.mode_after));
    EXPECT_TRUE(dir.temporaries().empty());
  }
}

// ---------------------------------------------------------------------------
// Symbolic links and devices.

TEST(OutputFile, SymbolicLinksAreWrittenThrough) {
  struct Link {
    std::string name;
    std::string target;  // "@" stands for the temporary directory
  };
  struct Case {
    std::string name;
    std::vector<Link> links;
    std::string written;   // the path given to OutputFile
    std::string receiver;  // the file that must hold the new content
  };
  const ScopedUmask mask(022);
  const std::vector<Case> cases = {
      {"relative", {{"l", "f"}}, "l", "f"},
      {"absolute", {{"l", "@/f"}}, "l", "f"},
      {"dangling: its target is created", {{"l", "fresh"}}, "l", "fresh"},
      {"dangling into a subdirectory", {{"l", "sub/fresh"}}, "l", "sub/fresh"},
      {"chain of two", {{"l1", "l2"}, {"l2", "sub/g"}}, "l1", "sub/g"},
      {"relative to the link's own directory", {{"sub/l", "g"}}, "sub/l", "sub/g"},
      {"upwards from the link's directory", {{"sub/l", "../f"}}, "sub/l", "f"},
      // ".." taken after the directory link, as the kernel takes it, not by
      // cutting the text: deep/.. is sub, not the top directory.
      {"through a directory link",
       {{"deep", "sub/inner"}, {"sub/inner/l", "../g"}},
       "deep/l",
       "sub/g"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    fs::create_directories(dir.file("sub/inner"));
    dir.write("f", "old f\n");
    dir.write("sub/g", "old g\n");
    chmod(dir.file("f").c_str(), 0640);
    chmod(dir.file("sub/g").c_str(), 0640);
    for (const auto& link : c.links) {
      std::string target = link.target;
      if (target[0] == '@') target = dir.path().string() + target.substr(1);
      fs::create_symlink(target, dir.file(link.name));
    }
    const bool existed = fs::exists(dir.file(c.receiver));

    ASSERT_EQ(replace(dir.file(c.written), "new\n"), "");
    EXPECT_EQ(dir.read(c.receiver), "new\n");
    const struct stat receiver = lstat_of(dir.file(c.receiver));
    EXPECT_TRUE(S_ISREG(receiver.st_mode));
    EXPECT_EQ(octal(receiver.st_mode & 0777), octal(existed ? 0640 : 0644));
    for (const auto& link : c.links) {
      EXPECT_TRUE(fs::is_symlink(dir.file(link.name))) << link.name;
      std::string target = link.target;
      if (target[0] == '@') target = dir.path().string() + target.substr(1);
      EXPECT_EQ(fs::read_symlink(dir.file(link.name)).string(), target) << link.name;
    }
    // The files the links do not lead to are untouched.
    if (c.receiver != "f") {
      EXPECT_EQ(dir.read("f"), "old f\n");
    }
    if (c.receiver != "sub/g") {
      EXPECT_EQ(dir.read("sub/g"), "old g\n");
    }
    EXPECT_TRUE(dir.temporaries().empty());
  }
}

TEST(OutputFile, LinkLoopsAreWriteErrors) {
  const std::vector<std::vector<std::pair<std::string, std::string>>> cases = {
      {{"a", "a"}},
      {{"a", "b"}, {"b", "a"}},
      {{"a", "sub/b"}, {"sub/b", "../a"}},
  };
  for (const auto& links : cases) {
    SCOPED_TRACE(links.size());
    TempDir dir;
    fs::create_directory(dir.file("sub"));
    for (const auto& [name, target] : links) fs::create_symlink(target, dir.file(name));
    EXPECT_EQ(replace(dir.file("a"), "new\n"), "open");
    for (const auto& [name, target] : links) {
      EXPECT_TRUE(fs::is_symlink(dir.file(name)));
      EXPECT_EQ(fs::read_symlink(dir.file(name)).string(), target);
    }
    EXPECT_TRUE(dir.temporaries().empty());
  }
}

TEST(OutputFile, DevicesAreWrittenInPlaceAlsoThroughLinks) {
  TempDir dir;
  fs::create_symlink("/dev/null", dir.file("null"));
  fs::create_symlink("null", dir.file("to_null"));
  for (const std::string& path : {std::string("/dev/null"), dir.file("null"), dir.file("to_null")}) {
    SCOPED_TRACE(path);
    EXPECT_EQ(replace(path, "discarded\n"), "");
  }
  EXPECT_TRUE(S_ISCHR(lstat_of("/dev/null").st_mode));
  EXPECT_TRUE(fs::is_symlink(dir.file("null")));
  EXPECT_TRUE(fs::is_symlink(dir.file("to_null")));
  EXPECT_TRUE(dir.temporaries().empty());
  // /dev/full takes the open but not the text.
  fs::create_symlink("/dev/full", dir.file("full"));
  EXPECT_EQ(replace(dir.file("full"), "text\n"), "commit");
  EXPECT_TRUE(S_ISCHR(lstat_of("/dev/full").st_mode));
}

// A large text is written on a second thread while it is formatted; a
// write that fails there (here: past the process's file size limit) still
// fails the commit, removes the temporary file and leaves the target as it
// was. Also the text of a large file arrives whole and in order.
TEST(OutputFile, LargeTextsArriveWholeAndTheirWriteErrorsAreCommitErrors) {
  TempDir dir;
  std::string text;
  for (int i = 0; text.size() < (std::size_t{3} << 20); i++) text += std::to_string(i) + (i % 7 ? " " : "\n");
  {
    OutputFile out(dir.file("whole"));
    ASSERT_TRUE(out.open());
    for (std::size_t at = 0; at < text.size(); at += 1000) out.write(std::string_view(text).substr(at, 1000));
    ASSERT_TRUE(out.commit());
  }
  EXPECT_TRUE(dir.read("whole") == text) << "the file differs from the text written";

  dir.write("target", "old\n");
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    // Past the limit a write fails with EFBIG instead of raising SIGXFSZ.
    signal(SIGXFSZ, SIG_IGN);
    const struct rlimit limit = {1 << 20, 1 << 20};
    if (setrlimit(RLIMIT_FSIZE, &limit) != 0) _exit(2);
    OutputFile out(dir.file("target"));
    if (!out.open()) _exit(3);
    for (std::size_t at = 0; at < text.size(); at += 1000) out.write(std::string_view(text).substr(at, 1000));
    _exit(out.commit() ? 4 : 0);
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0) << "2: no limit, 3: no open, 4: the commit succeeded";
  EXPECT_EQ(dir.read("target"), "old\n");
  EXPECT_TRUE(dir.temporaries().empty());
}

TEST(OutputFile, HardLinkIsSplit) {
  TempDir dir;
  dir.write("f", "old\n");
  fs::create_hard_link(dir.file("f"), dir.file("h"));
  ASSERT_EQ(replace(dir.file("f"), "new\n"), "");
  EXPECT_EQ(dir.read("f"), "new\n");
  EXPECT_EQ(dir.read("h"), "old\n");
}

// ---------------------------------------------------------------------------
// Temporary files left behind by killed runs.

TEST(OutputFile, StaleTemporariesOfTheTargetAreRemovedAndNothingElse) {
  enum class Kind { file, symlink, directory, hard_linked, others, locked };
  struct Case {
    std::string name;
    std::string entry;  // {dead}, {live} and {self} stand for pids
    Kind kind;
    bool removed;
  };
  const std::vector<Case> cases = {
      {"empty, writer dead", "out.tmp.{dead}.0", Kind::file, true},
      {"with content, writer dead", "out.tmp.{dead}.17", Kind::file, true},
      {"writer alive", "out.tmp.{live}.0", Kind::file, false},
      {"this process", "out.tmp.{self}.5", Kind::file, false},
      {"another target's", "other.tmp.{dead}.0", Kind::file, false},
      {"a longer name", "xout.tmp.{dead}.0", Kind::file, false},
      {"no counter", "out.tmp.{dead}", Kind::file, false},
      {"trailing text", "out.tmp.{dead}.0.bak", Kind::file, false},
      {"leading zero", "out.tmp.0{dead}.0", Kind::file, false},
      {"sign", "out.tmp.+{dead}.0", Kind::file, false},
      {"pid 0", "out.tmp.0.0", Kind::file, false},
      {"a symbolic link", "out.tmp.{dead}.1", Kind::symlink, false},
      {"a directory", "out.tmp.{dead}.2", Kind::directory, false},
      {"a second name of a file", "out.tmp.{dead}.3", Kind::hard_linked, false},
      {"another user's", "out.tmp.{dead}.4", Kind::others, false},
      // A writer the pid cannot show (another pid namespace or host) still
      // holds its lock.
      {"locked by a writer", "out.tmp.{dead}.6", Kind::locked, false},
  };
  const pid_t dead = dead_pid();
  ASSERT_EQ(kill(dead, 0), -1);
  const auto expand = [&](std::string name) {
    for (const auto& [mark, pid] : {std::pair<std::string, pid_t>{"{dead}", dead},
                                    {"{live}", getppid()},
                                    {"{self}", getpid()}}) {
      const std::size_t at = name.find(mark);
      if (at != std::string::npos) name.replace(at, mark.size(), std::to_string(pid));
    }
    return name;
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    if (c.kind == Kind::others && !privileged()) {
      std::cout << "[ SKIPPED  ] row needs root to give a file away\n";
      continue;
    }
    TempDir dir;
    dir.write("out", "old\n");
    dir.write("victim", "keep\n");
    const std::string entry = dir.file(expand(c.entry));
    int lock_fd = -1;
    switch (c.kind) {
      case Kind::file:
      case Kind::others:
      case Kind::locked:
        dir.write(expand(c.entry), "partial");
        if (c.kind == Kind::others) {
          ASSERT_EQ(chown(entry.c_str(), kNobody, kNogroup), 0);
        }
        if (c.kind == Kind::locked) {
          lock_fd = ::open(entry.c_str(), O_WRONLY | O_CLOEXEC);
          ASSERT_EQ(flock(lock_fd, LOCK_EX | LOCK_NB), 0);
        }
        break;
      case Kind::symlink:
        fs::create_symlink(dir.file("victim"), entry);
        break;
      case Kind::directory:
        fs::create_directory(entry);
        break;
      case Kind::hard_linked:
        fs::create_hard_link(dir.file("victim"), entry);
        break;
    }
    ASSERT_EQ(replace(dir.file("out"), "new\n"), "");
    if (lock_fd >= 0) close(lock_fd);
    EXPECT_EQ(dir.read("out"), "new\n");
    EXPECT_EQ(fs::exists(fs::symlink_status(entry)), !c.removed);
    EXPECT_EQ(dir.read("victim"), "keep\n");
  }
}

TEST(OutputFile, StaleTemporariesAreLookedForBesideTheLinkTarget) {
  TempDir dir;
  fs::create_directory(dir.file("sub"));
  dir.write("sub/f", "old\n");
  fs::create_symlink("sub/f", dir.file("l"));
  const std::string stale = "f.tmp." + std::to_string(dead_pid()) + ".0";
  dir.write("sub/" + stale, "");
  ASSERT_EQ(replace(dir.file("l"), "new\n"), "");
  EXPECT_EQ(dir.read("sub/f"), "new\n");
  EXPECT_FALSE(fs::exists(dir.file("sub/" + stale)));
}

// Whether some open file description holds a lock on path.
bool locked(const std::string& path) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  const bool busy = flock(fd, LOCK_SH | LOCK_NB) != 0 && errno == EWOULDBLOCK;
  close(fd);
  return busy;
}

TEST(OutputFile, WriterHoldsALockOnItsTemporaryUntilTheRename) {
  // The lock is what tells a writer the pid cannot show (another pid
  // namespace, another host) from a dead one.
  TempDir dir;
  OutputFile out(dir.file("out"));
  ASSERT_TRUE(out.open());
  const auto temporaries = dir.temporaries();
  ASSERT_EQ(temporaries.size(), 1u);
  const std::string temporary = dir.file(temporaries[0]);
  EXPECT_TRUE(locked(temporary)) << "while open";
  out.write("text\n");
  ASSERT_TRUE(out.finish());
  EXPECT_TRUE(locked(temporary)) << "finished, not yet renamed";
  // A link kept on the side shows the file after the rename.
  ASSERT_EQ(link(temporary.c_str(), dir.file("kept").c_str()), 0);
  ASSERT_TRUE(out.commit());
  EXPECT_FALSE(locked(dir.file("kept"))) << "after the rename";
}

TEST(OutputFile, LiveWritersKeepEachOthersTemporaries) {
  // Two outputs for one target open at once in this process: neither
  // removes the other's file, and the last commit wins whole.
  TempDir dir;
  OutputFile first(dir.file("out"));
  OutputFile second(dir.file("out"));
  ASSERT_TRUE(first.open());
  ASSERT_TRUE(second.open());
  EXPECT_EQ(dir.temporaries().size(), 2u);
  first.write("first\n");
  second.write("second\n");
  ASSERT_TRUE(first.commit());
  ASSERT_TRUE(second.commit());
  EXPECT_EQ(dir.read("out"), "second\n");
  EXPECT_TRUE(dir.temporaries().empty());
}

// ---------------------------------------------------------------------------
// same_file.

class ScopedDirectory {
 public:
  explicit ScopedDirectory(const std::string& path) : old_(fs::current_path()) {
    fs::current_path(path);
  }
  ~ScopedDirectory() { fs::current_path(old_); }

 private:
  fs::path old_;
};

TEST(SameFile, ByInodeOnceLinksAreFollowedOrByDirectoryAndName) {
  TempDir dir;
  fs::create_directories(dir.file("sub/inner"));
  dir.write("f", "f");
  dir.write("g", "g");
  dir.write("sub/f", "another f");
  fs::create_symlink("f", dir.file("lf"));
  fs::create_symlink("lf", dir.file("llf"));
  fs::create_symlink("sub", dir.file("dl"));
  fs::create_symlink("new", dir.file("dangling"));
  fs::create_symlink("loop", dir.file("loop"));
  fs::create_hard_link(dir.file("f"), dir.file("hard"));
  const std::string abs = dir.path().string();
  struct Case {
    std::string a, b;
    bool same;
  };
  const std::vector<Case> cases = {
      {"f", "f", true},
      {"f", "./f", true},
      {"f", abs + "/f", true},
      {"f", "sub/../f", true},
      {"f", "lf", true},
      {"f", "llf", true},
      {"f", "hard", true},  // one inode, two names
      {"f", "g", false},
      {"f", "sub/f", false},
      {"f", "new", false},
      {"sub/f", "dl/f", true},
      {"new", "new", true},
      {"new", "./new", true},
      {"new", abs + "/new", true},
      {"new", "sub/../new", true},
      {"new", "dangling", true},
      {"sub/new", "dl/new", true},
      {"sub/new", "dl/../sub/new", true},
      {"new", "other", false},
      {"new", "sub/new", false},
      {"missing/x", "missing/x", false},  // no directory to compare
      {"loop", "loop", false},
  };
  const ScopedDirectory inside(dir.path());
  for (const auto& c : cases) {
    EXPECT_EQ(same_file(c.a, c.b), c.same) << c.a << " vs " << c.b;
    EXPECT_EQ(same_file(c.b, c.a), c.same) << c.b << " vs " << c.a;
  }
}

}  // namespace
