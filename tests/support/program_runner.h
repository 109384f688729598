// Runs a built program as a separate process for the black-box tests: given
// arguments, a working directory, standard input from /dev/null (or fed by a
// thread), standard output captured, closed, a broken pipe or a full device,
// standard error captured; returns both texts, the exit status or signal and
// the peak memory.
#ifndef PROGRAM_RUNNER_H
#define PROGRAM_RUNNER_H

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <functional>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

// How the child's standard output is set up.
enum class Stdout {
  captured,     // a pipe that the test drains
  closed,       // descriptor 1 closed (as `>&-`)
  broken_pipe,  // a pipe whose reading end is already closed
  full_device,  // /dev/full
  file,         // RunOptions::stdout_file, created or emptied (as `> file`)
};

struct RunResult {
  std::string out;
  std::string err;
  int status = -1;  // the exit status; -1 when ended by a signal
  int signal = 0;   // the signal that ended it, if any
  long max_rss_kb = 0;
};

inline std::ostream& operator<<(std::ostream& os, const RunResult& r) {
  return os << "status " << r.status << " signal " << r.signal << "\n--- stdout ---\n"
            << r.out.substr(0, 2000) << "--- stderr ---\n" << r.err;
}

struct RunOptions {
  Stdout out = Stdout::captured;
  // Written to the child's standard input by a thread, when set.
  std::function<void(int fd)> feed_stdin;
  // Called with the child's pid while it runs; may signal it.
  std::function<void(pid_t pid)> while_running;
  // For Stdout::file, relative to the working directory.
  std::string stdout_file;
};

inline RunResult run_program(const std::string& program, const std::vector<std::string>& args,
                             const std::string& cwd, const RunOptions& options = {}) {
  RunResult result;
  std::vector<char*> argv;
  argv.push_back(const_cast<char*>(program.c_str()));
  for (const auto& arg : args) argv.push_back(const_cast<char*>(arg.c_str()));
  argv.push_back(nullptr);

  int out_pipe[2];
  int err_pipe[2];
  int in_pipe[2] = {-1, -1};
  if (pipe2(out_pipe, O_CLOEXEC) != 0 || pipe2(err_pipe, O_CLOEXEC) != 0 ||
      (options.feed_stdin && pipe2(in_pipe, O_CLOEXEC) != 0)) {
    ADD_FAILURE() << "pipe2 failed";
    return result;
  }
  if (options.out == Stdout::broken_pipe || options.out == Stdout::file) {
    close(out_pipe[0]);
    out_pipe[0] = -1;
  }
  const int in_fd = options.feed_stdin ? in_pipe[0] : open("/dev/null", O_RDONLY | O_CLOEXEC);
  const int full_fd = open("/dev/full", O_WRONLY | O_CLOEXEC);
  const pid_t pid = fork();
  if (pid == 0) {
    if (dup2(in_fd, 0) < 0 || dup2(err_pipe[1], 2) < 0 || chdir(cwd.c_str()) != 0) _exit(127);
    switch (options.out) {
      case Stdout::captured:
      case Stdout::broken_pipe:
        if (dup2(out_pipe[1], 1) < 0) _exit(127);
        break;
      case Stdout::closed:
        close(1);
        break;
      case Stdout::full_device:
        if (dup2(full_fd, 1) < 0) _exit(127);
        break;
      case Stdout::file: {
        const int fd = open(options.stdout_file.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        if (fd < 0 || dup2(fd, 1) < 0) _exit(127);
        close(fd);
        break;
      }
    }
    // The test ignores SIGPIPE for its feeder; the child starts as a shell
    // would start it.
    signal(SIGPIPE, SIG_DFL);
    execv(program.c_str(), argv.data());
    _exit(127);
  }
  close(in_fd);
  close(full_fd);
  close(out_pipe[1]);
  close(err_pipe[1]);
  std::thread feeder;
  if (options.feed_stdin) {
    const int fd = in_pipe[1];
    feeder = std::thread([fd, &options] {
      options.feed_stdin(fd);
      close(fd);
    });
  }
  std::thread watcher;
  if (options.while_running) watcher = std::thread([pid, &options] { options.while_running(pid); });

  pollfd fds[2] = {{out_pipe[0], POLLIN, 0}, {err_pipe[0], POLLIN, 0}};
  std::string* sinks[2] = {&result.out, &result.err};
  int open_count = 0;
  for (auto& fd : fds) open_count += fd.fd >= 0;
  char buffer[4096];
  while (open_count > 0) {
    if (poll(fds, 2, -1) < 0) {
      if (errno == EINTR) continue;
      break;
    }
    for (int i = 0; i < 2; i++) {
      if (fds[i].fd < 0 || fds[i].revents == 0) continue;
      const ssize_t n = ::read(fds[i].fd, buffer, sizeof buffer);
      if (n > 0) {
        sinks[i]->append(buffer, static_cast<std::size_t>(n));
      } else if (n == 0 || errno != EINTR) {
        close(fds[i].fd);
        fds[i].fd = -1;
        open_count--;
      }
    }
  }
  int wstatus = 0;
  rusage usage{};
  while (wait4(pid, &wstatus, 0, &usage) < 0 && errno == EINTR) {
  }
  if (feeder.joinable()) feeder.join();
  if (watcher.joinable()) watcher.join();
  result.status = WIFEXITED(wstatus) ? WEXITSTATUS(wstatus) : -1;
  result.signal = WIFSIGNALED(wstatus) ? WTERMSIG(wstatus) : 0;
  result.max_rss_kb = usage.ru_maxrss;
  return result;
}

#endif
