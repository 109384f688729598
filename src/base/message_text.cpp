/*
 * Works in two passes: the first looks for a control character, the second escapes and runs only
 * if one is found.
 */
#include "message_text.h"

#include <algorithm>

namespace coopt {

namespace {

bool control(char c) {
  // Where char is signed, a UTF-8 byte from 0x80 up would be negative and pass for below 0x20.
  const auto byte = static_cast<unsigned char>(c);
  return byte < 0x20 || byte == 0x7f;
}

}  // namespace

std::string message_text(const std::string& text) {
  // Quotes or backslashes alone leave the text as it is.
  if (std::none_of(text.begin(), text.end(), control)) return text;
  static const char* const HEX = "0123456789abcdef";
  std::string quoted = "\"";
  for (const char c : text) {
    switch (c) {
      case '\n': quoted += "\\n"; break;
      case '\t': quoted += "\\t"; break;
      case '\r': quoted += "\\r"; break;
      case '"': quoted += "\\\""; break;
      case '\\': quoted += "\\\\"; break;
      default:
        if (control(c)) {
          const auto byte = static_cast<unsigned char>(c);
          quoted += "\\x";
          // High digit first: byte 0x1b becomes \x1b.
          quoted += HEX[byte >> 4];
          quoted += HEX[byte & 15];
        } else {
          quoted += c;
        }
    }
  }
  return quoted + "\"";
}

}  // namespace coopt
