/*
 * Formats and writes the warning for a left-out hint word, escaping it byte by byte.
 */
#include "left_out_hints.h"

#include <utf8.h>

#include <cstdio>

#include "error_line.h"

namespace speech_engine {

std::string QuotedHint(const std::string &word) {
  const bool valid_utf8 = utf8::is_valid(word.begin(), word.end());
  std::string quoted = "\"";
  for (char c : word) {
    // Where char is signed, 0xC3 would be negative and fail the range tests below.
    const auto byte = static_cast<unsigned char>(c);
    const bool plain =
        (byte >= 0x20 && byte < 0x7F && c != '"' && c != '\\') || (byte >= 0x80 && valid_utf8);
    if (plain) {
      quoted += c;
      continue;
    }
    // Holds four characters, such as \xC3, and the terminating null.
    char escaped[5];
    std::snprintf(escaped, sizeof(escaped), "\\x%02X", byte);
    quoted += escaped;
  }
  return quoted + "\"";
}

void WarnHintLeftOut(const std::string &word, const std::string &why) {
  WriteErrorLine("Hint word " + QuotedHint(word) + " left out: " + why);
}

}  // namespace speech_engine
