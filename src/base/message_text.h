// A name or an argument as a one-line message shows it: unchanged, unless it
// holds a control character (a newline in a path, say), which would break
// the line; it is then shown in double quotes with C escapes
// ("a\nb" for a, newline, b).
//
//   std::cerr << "Error reading " << coopt::message_text(path) << std::endl;
#ifndef COOPT_MESSAGE_TEXT_H
#define COOPT_MESSAGE_TEXT_H

#include <string>

namespace coopt {

std::string message_text(const std::string& text);

}  // namespace coopt

#endif
