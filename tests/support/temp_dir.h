// A fresh directory under the system's temporary directory for one test,
// removed with everything in it when the object goes (directories a test
// made unwritable included). Files are made and read with the standard
// library alone: no shell.
#ifndef COOPT_TESTS_TEMP_DIR_H
#define COOPT_TESTS_TEMP_DIR_H

#include <stdlib.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <optional>
#include <string>
#include <system_error>
#include <vector>

#include <gtest/gtest.h>

#include "program_runner.h"

class TempDir {
 public:
  TempDir() {
    std::string pattern =
        (std::filesystem::temp_directory_path() / "coopt-test.XXXXXX").string();
    if (mkdtemp(pattern.data()) == nullptr) ADD_FAILURE() << "mkdtemp: " << std::strerror(errno);
    path_ = pattern;
  }
  ~TempDir() {
    namespace fs = std::filesystem;
    std::error_code ec;
    // A directory left without write or search permission would stop the
    // removal of what it holds.
    fs::permissions(path_, fs::perms::owner_all, fs::perm_options::add, ec);
    for (auto it = fs::recursive_directory_iterator(path_, ec);
         !ec && it != fs::recursive_directory_iterator(); it.increment(ec)) {
      if (it->is_directory(ec) && !it->is_symlink(ec)) {
        fs::permissions(it->path(), fs::perms::owner_all, fs::perm_options::add, ec);
      }
    }
    fs::remove_all(path_, ec);
  }
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  const std::filesystem::path& path() const { return path_; }
  std::string file(const std::string& name) const { return (path_ / name).string(); }

  // Writes content as the file name (replacing it); returns its path.
  std::string write(const std::string& name, const std::string& content) const {
    std::ofstream out(path_ / name, std::ios::binary | std::ios::trunc);
    out << content;
    EXPECT_TRUE(out.good()) << "cannot write " << name;
    return file(name);
  }
  void mkdir(const std::string& name) const { std::filesystem::create_directories(path_ / name); }

  // The file's bytes, or nothing when it cannot be read.
  std::optional<std::string> read(const std::string& name) const {
    std::ifstream in(path_ / name, std::ios::binary);
    if (!in) return std::nullopt;
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }
  bool exists(const std::string& name) const { return std::filesystem::exists(path_ / name); }

  // Names of the entries directly in the directory, sorted.
  std::vector<std::string> names() const {
    std::vector<std::string> result;
    for (const auto& entry : std::filesystem::directory_iterator(path_))
      result.push_back(entry.path().filename().string());
    std::sort(result.begin(), result.end());
    return result;
  }
  // The output files' temporaries ("<target>.tmp.<pid>.<n>") left anywhere
  // below the directory, as relative paths, sorted.
  std::vector<std::string> temporaries() const {
    std::vector<std::string> result;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(path_)) {
      if (entry.path().filename().string().find(".tmp.") != std::string::npos)
        result.push_back(std::filesystem::relative(entry.path(), path_).string());
    }
    std::sort(result.begin(), result.end());
    return result;
  }

  // Every entry below the directory, as relative paths, with the bytes of
  // the regular files: two equal snapshots mean nothing was created,
  // removed or changed.
  std::map<std::string, std::string> snapshot() const {
    std::map<std::string, std::string> entries;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(path_)) {
      const std::string name = std::filesystem::relative(entry.path(), path_).string();
      entries[name] = entry.is_regular_file() ? read(name).value_or("") : "<dir>";
    }
    return entries;
  }

  // Runs program with args, this directory being its working directory.
  RunResult run(const std::string& program, const std::vector<std::string>& args,
                const RunOptions& options = {}) const {
    return run_program(program, args, path_.string(), options);
  }

 private:
  std::filesystem::path path_;
};

#endif
