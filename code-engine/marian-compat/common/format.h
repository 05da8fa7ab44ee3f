#pragma once

#include <sstream>
#include <string>

namespace marian {
namespace logging {

// Replaces each "{}" (or "{<spec>}", whose spec is ignored) of `fmt`, left
// to right, by the stream text of the next argument. Placeholders without an
// argument are kept; arguments without a placeholder are dropped.
inline void formatInto(std::ostringstream& out, const char* fmt) { out << fmt; }

template <typename T, typename... Rest>
void formatInto(std::ostringstream& out, const char* fmt, const T& first, const Rest&... rest) {
  for (const char* p = fmt; *p; ++p) {
    if (*p == '{') {
      const char* close = p;
      while (*close && *close != '}') ++close;
      if (*close == '}') {
        out << first;
        formatInto(out, close + 1, rest...);
        return;
      }
    }
    out << *p;
  }
}

template <typename... Args>
std::string format(const std::string& fmt, const Args&... args) {
  std::ostringstream out;
  formatInto(out, fmt.c_str(), args...);
  return out.str();
}

}  // namespace logging
}  // namespace marian
