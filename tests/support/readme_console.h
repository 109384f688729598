// The files a README console block shows: in the first ```console block of
// a section, each "$ cat <file>" followed by the file's text, up to the
// next "$ " line. Tests rerun the block's commands and compare.
#ifndef README_CONSOLE_H
#define README_CONSOLE_H

#include <fstream>
#include <iterator>
#include <map>
#include <sstream>
#include <string>

inline std::map<std::string, std::string> readme_shown_files(const std::string& readme_path,
                                                             const std::string& section_title) {
  std::ifstream readme(readme_path);
  const std::string text((std::istreambuf_iterator<char>(readme)), std::istreambuf_iterator<char>());
  std::map<std::string, std::string> shown;
  const std::size_t section = text.find(section_title);
  if (section == std::string::npos) return shown;
  const std::size_t begin = text.find("```console\n", section);
  if (begin == std::string::npos) return shown;
  const std::size_t end = text.find("```\n", begin + 11);
  if (end == std::string::npos) return shown;
  std::istringstream lines(text.substr(begin + 11, end - begin - 11));
  std::string current;
  for (std::string line; std::getline(lines, line);) {
    if (line.rfind("$ ", 0) == 0) {
      current = line.rfind("$ cat ", 0) == 0 ? line.substr(6) : "";
      continue;
    }
    if (!current.empty()) shown[current] += line + "\n";
  }
  return shown;
}

#endif
