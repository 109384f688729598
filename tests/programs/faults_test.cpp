// Faults injected around the two programs, which run as separate processes
// (paths from TALQUIN_PATH and VORNISH_PATH), each in a fresh temporary
// directory that is also its working directory:
//   - outputs that cannot be written: a missing or read-only directory, a
//     directory as the path, a full device (/dev/full);
//   - standard output closed, a broken pipe, or a full device;
//   - the process killed by SIGTERM or SIGKILL while writing a big output;
//   - inputs that change between runs;
//   - hostile numbers and sizes: costs near the largest double, subnormals,
//     degenerate shapes, a malformed last token past the read buffer,
//     headers that overflow or exceed the input or the memory, 10 GB of
//     NUL bytes, a gigantic digit token.
// Conventions: exit status 1 and a one-line message on standard error for
// every failure; a failed run leaves earlier outputs as they were.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "support/program_output.h"
#include "support/temp_dir.h"

namespace {

namespace fs = std::filesystem;

const std::string kTalquin = TALQUIN_PATH;
const std::string kVornish = VORNISH_PATH;


// Writes text over and over into fd until count bytes went or the reader left.
void feed_repeated(int fd, const std::string& text, std::size_t count) {
  std::size_t sent = 0;
  while (sent < count) {
    const std::size_t chunk = std::min(text.size(), count - sent);
    const ssize_t n = ::write(fd, text.data(), chunk);
    if (n <= 0) return;  // EPIPE: the program stopped reading
    sent += static_cast<std::size_t>(n);
  }
}

// An n x n matrix with 0 on the diagonal and 1 elsewhere: solved at once,
// and its reduced matrix is as big as the input.
std::string identity_costs(int n) {
  std::string text = std::to_string(n) + " " + std::to_string(n) + "\n";
  for (int i = 0; i < n; i++) {
    for (int j = 0; j < n; j++) text += i == j ? "0 " : "1 ";
    text += '\n';
  }
  return text;
}

bool running_as_root() { return geteuid() == 0; }

// The side of a square matrix whose doubles exceed this machine's memory:
// a header announcing it is refused at once, however much input follows,
// whatever the machine.
int side_beyond_memory() {
  const long pages = sysconf(_SC_PHYS_PAGES);
  const long page_size = sysconf(_SC_PAGESIZE);
  EXPECT_GT(pages, 0);
  EXPECT_GT(page_size, 0);
  const double memory = static_cast<double>(pages) * static_cast<double>(page_size);
  return static_cast<int>(std::sqrt(memory / sizeof(double))) + 2;
}

class FaultsEnvironment : public testing::Environment {
 public:
  void SetUp() override { signal(SIGPIPE, SIG_IGN); }
};
const auto* const kEnvironment = testing::AddGlobalTestEnvironment(new FaultsEnvironment);

// ---------------------------------------------------------------------------
// Outputs that cannot be written.

// A path that cannot be created fails before the solve (the banner alone
// on standard output); a device that refuses the bytes fails when they are
// written. Either way the message names the path, and the directory is left
// exactly as it was: old outputs whole, no temporary file.
TEST(Faults, TalquinOutputsThatCannotBeWritten) {
  struct Case {
    std::string name;
    std::string align;    // argument 1
    std::string mod;      // argument 2
    std::string failing;  // the path in the message; "" for success
    bool before_solving = true;
    bool needs_non_root = false;
  };
  const std::vector<Case> cases = {
      {"alignment in a missing directory", "missing/a", "m", "missing/a"},
      {"matrix in a missing directory", "a", "missing/m", "missing/m"},
      {"both in a missing directory", "missing/a", "missing/m", "missing/a"},
      {"directory read-only", "ro/a", "m", "ro/a", true, true},
      // Even root cannot create files there.
      {"directory of a pseudo file system", "a", "/proc/talquin-test-m", "/proc/talquin-test-m"},
      {"alignment path is a directory", "dir", "m", "dir"},
      {"matrix path is a directory", "a", "dir", "dir"},
      {"matrix path is a directory, trailing slash", "a", "dir/", "dir/"},
      {"disk full: alignment on /dev/full", "/dev/full", "m", "/dev/full", false},
      {"disk full: matrix on /dev/full", "a", "/dev/full", "/dev/full", false},
      {"a device that takes everything", "/dev/null", "/dev/null", "", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    if (c.needs_non_root && running_as_root()) {
      std::cout << "[ SKIPPED  ] row \"" << c.name
                << "\": running as root, which writes into a read-only directory anyway\n";
      continue;
    }
    TempDir dir;
    dir.write("o", kExample);
    dir.mkdir("dir");
    dir.write("dir/keep", "inside");
    dir.mkdir("ro");
    fs::permissions(dir.path() / "ro", fs::perms::owner_read | fs::perms::owner_exec);
    dir.write("a", "old alignment");
    dir.write("m", "old matrix");
    const auto before = dir.snapshot();
    const RunResult r = dir.run(kTalquin, {c.align, c.mod, "o"});
    const std::string banner = talquin_banner(c.align, c.mod, "o");
    if (c.before_solving) {
      EXPECT_EQ(r.out, banner) << "no progress, no timing";
    } else {
      EXPECT_EQ(with_time_matched(r.out), banner + "progress = 0%\nprogress = 100%\n" + kTime);
    }
    if (c.failing.empty()) {
      EXPECT_EQ(r.status, 0) << r;
      EXPECT_EQ(r.err, "Inputs are valid\n");
    } else {
      EXPECT_EQ(r.status, 1) << r;
      EXPECT_EQ(r.err, "Inputs are valid\nError writing " + c.failing + "\n");
    }
    EXPECT_EQ(dir.snapshot(), before) << "a file was created, changed or left behind";
  }
  // The devices are still devices: nothing was renamed over them.
  struct stat st {};
  ASSERT_EQ(stat("/dev/full", &st), 0);
  EXPECT_TRUE(S_ISCHR(st.st_mode));
  ASSERT_EQ(stat("/dev/null", &st), 0);
  EXPECT_TRUE(S_ISCHR(st.st_mode));
}

TEST(Faults, VornishOutputThatCannotBeWritten) {
  struct Case {
    std::string name;
    std::string base;  // argument 1; the pairs file is <base>_0_2
    bool before_solving;
  };
  const std::vector<Case> cases = {
      {"missing directory", "missing/p", true},
      {"output path is a directory", "dir", true},
      // A symbolic link with the pairs file's name leads to the device.
      {"output on a full device", "p", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    dir.write("o", kExample);
    dir.write("m", kExampleModified);
    dir.write("a", kExampleAlignment);
    dir.mkdir("dir_0_2");
    dir.write("dir_0_2/keep", "inside");
    fs::create_symlink("/dev/full", dir.path() / "p_0_2");
    const auto before = dir.snapshot();
    const RunResult r = dir.run(kVornish, {c.base, "a", "m", "o", "0", "2"});
    const std::string pairs = c.base + "_0_2";
    const std::string banner = vornish_banner(pairs, "a", "m", "o", 0, 2);
    EXPECT_EQ(r.status, 1) << r;
    if (c.before_solving) {
      EXPECT_EQ(r.out, banner) << "no progress, no timing";
    } else {
      EXPECT_EQ(with_time_matched(r.out),
                banner + "progress = 33.3333%\nprogress = 66.6667%\nprogress = 100%\n" + kTime);
    }
    EXPECT_EQ(r.err, "Inputs are valid\nError writing " + pairs + "\n");
    EXPECT_EQ(dir.snapshot(), before) << "a file was created, changed or left behind";
    EXPECT_TRUE(fs::is_symlink(dir.path() / "p_0_2"));
  }
}

// ---------------------------------------------------------------------------
// Standard output that cannot be written: no claim of success.

TEST(Faults, StandardOutputClosedBrokenOrFull) {
  struct Case {
    std::string name;
    Stdout out;
  };
  const std::vector<Case> cases = {
      {"closed", Stdout::closed},
      {"broken pipe", Stdout::broken_pipe},
      {"full device", Stdout::full_device},
  };
  for (const auto& c : cases) {
    for (const std::string& program : {kTalquin, kVornish}) {
      SCOPED_TRACE(c.name + ", " + program);
      TempDir dir;
      dir.write("o", kExample);
      ASSERT_EQ(dir.run(kTalquin, {"a", "m", "o"}).status, 0);
      dir.write("p_0_2", "old pairs");
      const auto before = dir.names();
      const std::string a_before = dir.read("a").value_or("");
      const std::vector<std::string> args =
          program == kTalquin ? std::vector<std::string>{"a", "m", "o"}
                              : std::vector<std::string>{"p", "a", "m", "o", "0", "2"};
      RunOptions options;
      options.out = c.out;
      const RunResult r = dir.run(program, args, options);
      EXPECT_EQ(r.status, 1) << r;
      EXPECT_NE(r.err.find("Error writing standard output\n"), std::string::npos) << r;
      EXPECT_EQ(dir.names(), before) << "no temporary file left, no file created";
      EXPECT_EQ(dir.read("p_0_2"), "old pairs");
      EXPECT_EQ(dir.read("a"), a_before);

      const RunResult help = dir.run(program, {"--help"}, options);
      EXPECT_EQ(help.status, 1) << help;
      EXPECT_EQ(help.err, "Error writing standard output\n");
    }
  }
}

// The alignment written to /dev/stdout: into a pipe (which no rename can
// replace) and into the file standard output already writes (which a
// rename would replace, banner and all): in place, after the banner.
TEST(Faults, AlignmentToStandardOutput) {
  const std::string& alignment = kExampleAlignment;
  TempDir dir;
  dir.write("o", kExample);
  const RunResult piped = dir.run(kTalquin, {"/dev/stdout", "m", "o"});
  EXPECT_EQ(piped.status, 0) << piped;
  EXPECT_EQ(piped.out.rfind("Program: talquin\n", 0), 0u) << piped;
  EXPECT_EQ(piped.out.substr(piped.out.size() - alignment.size()), alignment) << piped;
  RunOptions to_log;
  to_log.out = Stdout::file;
  to_log.stdout_file = "log";
  const RunResult logged = dir.run(kTalquin, {"/dev/stdout", "m", "o"}, to_log);
  EXPECT_EQ(logged.status, 0) << logged;
  const std::string log = dir.read("log").value_or("");
  EXPECT_EQ(log.rfind("Program: talquin\n", 0), 0u) << log;
  EXPECT_NE(log.find("Time = "), std::string::npos) << log;
  EXPECT_EQ(log.substr(log.size() - alignment.size()), alignment) << log;
  EXPECT_EQ(dir.read("m"), kExampleModified);  // the modified matrix still goes to its file
}

// ---------------------------------------------------------------------------
// Killed while writing a big output.

TEST(Faults, KilledWhileWritingLeavesTheOldOutputWhole) {
  struct Case {
    int signal;
    bool temporary_removed;  // SIGKILL cannot be caught: its temporary may stay
  };
  const std::vector<Case> cases = {{SIGTERM, true}, {SIGKILL, false}};
  const std::string input = identity_costs(1500);  // about 31 MB of reduced matrix
  for (const auto& c : cases) {
    SCOPED_TRACE(strsignal(c.signal));
    TempDir dir;
    dir.write("o", input);
    dir.write("a", "old alignment\n");
    dir.write("m", "old matrix\n");
    bool signalled = false;
    RunOptions options;
    options.while_running = [&](pid_t pid) {
      // Wait for the reduced matrix's temporary file to hold data, then
      // kill: the program is in the middle of writing it.
      const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(120);
      while (std::chrono::steady_clock::now() < deadline) {
        for (const auto& name : dir.temporaries()) {
          std::error_code ec;
          if (name.rfind("m.tmp.", 0) == 0 && fs::file_size(dir.path() / name, ec) > 0 && !ec) {
            signalled = kill(pid, c.signal) == 0;
            return;
          }
        }
        siginfo_t info{};
        if (waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOHANG | WNOWAIT) != 0 ||
            info.si_pid != 0)
          return;  // ended already (reaped later by run)
        std::this_thread::sleep_for(std::chrono::microseconds(200));
      }
    };
    const RunResult r = dir.run(kTalquin, {"a", "m", "o"}, options);
    ASSERT_TRUE(signalled) << "the program ended before it could be killed while writing\n" << r;
    EXPECT_EQ(r.signal, c.signal) << r;
    EXPECT_EQ(dir.read("a"), "old alignment\n");
    EXPECT_EQ(dir.read("m"), "old matrix\n");
    if (c.temporary_removed) {
      EXPECT_TRUE(dir.temporaries().empty());
    } else {
      // State, not require: after SIGKILL the temporary files of the run may
      // remain ("<target>.tmp.<pid>.<n>"); the targets never hold a part.
      std::cout << "after SIGKILL " << dir.temporaries().size()
                << " stale temporary file(s) remained\n";
    }
    // A new run replaces the old outputs whole, whatever was left behind.
    const RunResult again = dir.run(kTalquin, {"a", "m", "o"});
    EXPECT_EQ(again.status, 0) << again;
    const auto m = dir.read("m").value_or("");
    EXPECT_EQ(m.substr(0, 10), "1500 1500\n");
    EXPECT_EQ(std::count(m.begin(), m.end(), '\n'), 1501);
  }
}

// ---------------------------------------------------------------------------
// Inputs that change between runs.

TEST(Faults, InputsThatChangeBetweenRuns) {
  TempDir dir;
  dir.write("o", kExample);
  ASSERT_EQ(dir.run(kTalquin, {"a", "m", "o"}).status, 0);
  struct Case {
    std::string name;
    std::string original;  // the new contents of o
    int status;
    std::string err;
  };
  const std::vector<Case> cases = {
      {"more columns", "3 4\n4 1 3 9\n2 0 5 9\n3 2 2 9\n", 1,
       "o and m do not have the same dimensions\n"},
      {"fewer rows", "2 3\n4 1 3\n2 0 5\n", 1, "o and m do not have the same dimensions\n"},
      {"shrunk to nothing", "", 1, "Error reading o\n"},
      {"now malformed", "3 3\n4 1 3\n2 0 x\n", 1, "Error reading o\n"},
      {"same again", kExample, 0, "Inputs are valid\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    dir.write("o", c.original);
    const RunResult r = dir.run(kVornish, {"p", "a", "m", "o", "0", "2"});
    EXPECT_EQ(r.status, c.status) << r;
    EXPECT_EQ(r.err, c.err);
  }
  // A rerun of talquin on a changed matrix replaces both outputs, and vornish
  // agrees with them again.
  dir.write("o", "3 4\n4 1 3 0\n2 0 5 9\n3 2 2 9\n");
  ASSERT_EQ(dir.run(kTalquin, {"a", "m", "o"}).status, 0);
  EXPECT_EQ(dir.read("a"), "3\n3\n1\n2\n\n");
  const RunResult r = dir.run(kVornish, {"p", "a", "m", "o", "0", "2"});
  EXPECT_EQ(r.status, 0) << r;
  EXPECT_EQ(dir.read("p_0_2"), "0 2\n3 \n1 \n2 \n");
  // The old alignment with the new matrices: caught.
  dir.write("a", kExampleAlignment);
  const RunResult stale = dir.run(kVornish, {"p", "a", "m", "o", "0", "2"});
  EXPECT_EQ(stale.status, 1) << stale;
  EXPECT_EQ(stale.err, "m cannot belong to a: it has a negative entry or a non-zero aligned cell\n");
}

// ---------------------------------------------------------------------------
// Hostile numbers: what a user gets for each.

TEST(Faults, HostileNumbers) {
  struct Case {
    std::string name;
    std::string matrix;
    std::string err;    // talquin's standard error
    std::string pairs;  // vornish over every row; "" when talquin refuses
  };
  const std::string kRange = "o holds a cost beyond +-1e300, too large to solve safely\n";
  std::string all_equal = "4 4\n";
  for (int i = 0; i < 16; i++) all_equal += "2.5 ";
  const std::vector<Case> cases = {
      // Refused: the reduction alone would overflow (DBL_MAX - -DBL_MAX).
      {"largest doubles of both signs", "2 2\n1.7976931348623157e308 -1.7976931348623157e308\n0 1\n",
       kRange, ""},
      {"just past the bound", "1 2\n1.1e300 0\n", kRange, ""},
      {"a negative beyond the bound", "1 2\n-2e300 0\n", kRange, ""},
      // Accepted at the bound: the reduced costs reach 2e300 and stay finite.
      {"the bound of both signs", "2 2\n1e300 -1e300\n-1e300 1e300\n", "Inputs are valid\n",
       "0 1\n1 \n0 \n"},
      {"subnormals", "2 2\n4.9e-324 1e-310\n1e-310 4.9e-324\n", "Inputs are valid\n",
       "0 1\n0 \n1 \n"},
      {"underflow to zero", "2 2\n1e-400 1\n1 -1e-400\n", "Inputs are valid\n", "0 1\n0 \n1 \n"},
      {"1 x 1", "1 1\n-7.25\n", "Inputs are valid\n", "0 0\n0 \n"},
      {"1 x n with a tie", "1 5\n3 1 4 1 5\n", "Inputs are valid\n", "0 0\n1 3 \n"},
      {"n x n all equal", all_equal, "Inputs are valid\n",
       "0 3\n0 1 2 3 \n0 1 2 3 \n0 1 2 3 \n0 1 2 3 \n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    dir.write("o", c.matrix);
    const RunResult t = dir.run(kTalquin, {"a", "m", "o"});
    const bool refused = c.pairs.empty();
    EXPECT_EQ(t.status, refused ? 1 : 0) << t;
    EXPECT_EQ(t.err, c.err);
    if (refused) {
      EXPECT_FALSE(dir.read("a").has_value());
      continue;
    }
    const auto m = dir.read("m").value_or("");
    EXPECT_EQ(m.find("inf"), std::string::npos) << m;
    EXPECT_EQ(m.find("nan"), std::string::npos) << m;
    const std::string rows = c.pairs.substr(2, c.pairs.find('\n') - 2);
    const RunResult v = dir.run(kVornish, {"p", "a", "m", "o", "0", rows});
    EXPECT_EQ(v.status, 0) << v;
    EXPECT_EQ(dir.read("p_0_" + rows), c.pairs);
  }
}

// The reader takes a file in chunks of 1 MiB (number_scanner.cpp); a bad
// token at the end of a file longer than that is met only after a refill.
// One row of N values, N chosen so that the last token starts at a given
// offset: astride the first chunk's end, or wholly in the second chunk.
TEST(Faults, MalformedTokenAtTheEndOfAFileLongerThanTheReadBuffer) {
  constexpr std::size_t kReadBuffer = 1 << 20;
  struct Case {
    std::string name;
    std::size_t last_token_at;
    std::string last_token;
    bool read;  // false: refused
  };
  const std::vector<Case> cases = {
      // Values must be set off by white space: "1x" is no value.
      {"stray letter after the last value, astride the chunks", kReadBuffer - 1, "1x", false},
      {"stray letter after the last value, past the first chunk", kReadBuffer + 1, "1x", false},
      {"the last value, astride the chunks", kReadBuffer - 1, "1", true},
      {"the last value, past the first chunk", kReadBuffer + 1, "1", true},
      {"last value not a number, astride the chunks", kReadBuffer - 1, "x1", false},
      {"last value not a number, past the first chunk", kReadBuffer + 1, "x1", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // "1 N\n" (N of six digits), then "3 " and N - 2 times "1 ", then the
    // last token: it starts at 9 + 2 (N - 1).
    const std::size_t n = (c.last_token_at - 9) / 2 + 1;
    std::string text = "1 " + std::to_string(n) + "\n3 ";
    for (std::size_t k = 2; k < n; k++) text += "1 ";
    ASSERT_EQ(text.size(), c.last_token_at) << "the construction is off";
    text += c.last_token + "\n";
    TempDir dir;
    dir.write("o", text);
    dir.write("a", "old");
    const RunResult r = dir.run(kTalquin, {"a", "m", "o"});
    if (c.read) {
      EXPECT_EQ(r.status, 0) << r;
      EXPECT_EQ(dir.read("a"), "1\n1\n\n");
    } else {
      EXPECT_EQ(r.status, 1) << r;
      EXPECT_EQ(r.err, "Error reading o\n");
      EXPECT_EQ(dir.read("a"), "old");
      EXPECT_FALSE(dir.exists("m"));
    }
    EXPECT_TRUE(dir.temporaries().empty());
  }
}

// ---------------------------------------------------------------------------
// Huge inputs: refused at once with the reader's message, memory bounded.

TEST(Faults, HugeHeadersAndFilesAreRefusedWithBoundedMemory) {
  struct Case {
    std::string name;
    std::string head;           // the file's first bytes ("" for none)
    std::uintmax_t sparse_size; // the file is then extended with NUL bytes
  };
  const std::uintmax_t k10GB = 10ull << 30;
  const int side = side_beyond_memory();
  const std::string beyond_memory = std::to_string(side) + " " + std::to_string(side) + "\n0 ";
  // Two bytes a value: the file could hold every value the header announces.
  const std::uintmax_t holds_them_all =
      2 * static_cast<std::uintmax_t>(side) * static_cast<std::uintmax_t>(side) + 64;
  const std::vector<Case> cases = {
      {"rows times columns overflows int", "65536 65536\n0 0 0 0\n", 0},
      {"largest header", "2147483647 2147483647\n1\n", 0},
      {"10 GB of NUL bytes", "", k10GB},
      {"a header the file could hold, not the memory", beyond_memory, holds_them_all},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    dir.write("o", c.head);
    if (c.sparse_size) fs::resize_file(dir.path() / "o", c.sparse_size);
    const auto start = std::chrono::steady_clock::now();
    const RunResult r = dir.run(kTalquin, {"a", "m", "o"});
    const double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    EXPECT_EQ(r.status, 1) << r;
    EXPECT_EQ(r.err, "Error reading o\n");
    EXPECT_LT(r.max_rss_kb, 512 * 1024) << "memory bounded";
    std::cout << c.name << ": refused after " << seconds << " s, peak " << r.max_rss_kb / 1024
              << " MB\n";
  }
}

TEST(Faults, EndlessStreamsThroughAPipe) {
  struct Case {
    std::string name;
    std::string head;    // sent first
    std::string repeat;  // then repeated up to 100 MB
    std::string tail;    // then sent
    int status;
    std::string err;
    std::size_t repeat_bytes = 100u << 20;
  };
  const std::string kReading = "Error reading /dev/stdin\n";
  const int side = side_beyond_memory();
  const std::vector<Case> cases = {
      // The header alone asks for more than the machine's memory.
      {"header beyond memory, zeros follow",
       std::to_string(side) + " " + std::to_string(side) + "\n", "0 ", "", 1, kReading},
      // 4 million values announced, half a million sent: storage grows with
      // what arrives, and the end of the input refuses the file.
      {"header beyond the input", "2000 2000\n", "0 ", "", 1, kReading, 1u << 20},
      {"/dev/zero", "", std::string(1, '\0'), "", 1, kReading},
      // One double of 100 million digits: the scanner keeps a few hundred.
      {"gigantic integer token", "1 1\n1", "1", "\n", 1, kReading},  // overflows
      {"gigantic fraction token", "1 1\n0.", "0", "5\n", 0, "Inputs are valid\n"},  // 0
      {"gigantic exact token", "1 1\n2.", "0", "\n", 0, "Inputs are valid\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    RunOptions options;
    options.feed_stdin = [&c](int fd) {
      std::string block;
      while (block.size() < (1u << 16)) block += c.repeat;
      if (::write(fd, c.head.data(), c.head.size()) < 0) return;
      feed_repeated(fd, block, c.repeat_bytes);
      if (!c.tail.empty() && ::write(fd, c.tail.data(), c.tail.size()) < 0) return;
    };
    const RunResult r = dir.run(kTalquin, {"a", "m", "/dev/stdin"}, options);
    EXPECT_EQ(r.status, c.status) << r;
    EXPECT_EQ(r.err, c.err);
    EXPECT_LT(r.max_rss_kb, 512 * 1024) << "memory bounded";
    std::cout << c.name << ": peak " << r.max_rss_kb / 1024 << " MB\n";
  }
}

}  // namespace
