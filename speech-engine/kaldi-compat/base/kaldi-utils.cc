/*
 * Quotes a printable character and shows any other by its number, so a newline becomes "[character
 * 10]".
 */
#include "base/kaldi-utils.h"

#include <cctype>
#include <cstdio>

namespace kaldi {

std::string CharToString(const char &c) {
  char buf[20];
  // The cast matters because isprint is undefined for negative values other than EOF.
  if (std::isprint(static_cast<unsigned char>(c)))
    std::snprintf(buf, sizeof(buf), "\'%c\'", c);
  else
    std::snprintf(buf, sizeof(buf), "[character %d]", static_cast<int>(c));
  return buf;
}

}  // namespace kaldi
