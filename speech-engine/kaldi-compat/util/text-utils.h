// Splitting, joining and number conversion of text.
#ifndef KALDI_UTIL_TEXT_UTILS_H_
#define KALDI_UTIL_TEXT_UTILS_H_

#include <cerrno>
#include <cstdlib>
#include <limits>
#include <string>
#include <vector>

#include "base/kaldi-common.h"

namespace kaldi {

// Splits at any character of delim; empty pieces are dropped if
// omit_empty_strings.
void SplitStringToVector(const std::string &full, const char *delim, bool omit_empty_strings,
                         std::vector<std::string> *out);

// Joins with delim between the pieces (empty pieces dropped if
// omit_empty_strings).
void JoinVectorToString(const std::vector<std::string> &vec_in, const char *delim,
                        bool omit_empty_strings, std::string *str_out);

// The whole string (surrounding whitespace allowed) as a decimal integer
// that fits Int; false otherwise.
template <class Int>
bool ConvertStringToInteger(const std::string &str, Int *out) {
  static_assert(std::numeric_limits<Int>::is_integer, "ConvertStringToInteger needs an integer");
  const char *this_str = str.c_str();
  char *end = nullptr;
  errno = 0;
  int64 i = std::strtoll(this_str, &end, 10);
  if (end != this_str)
    while (std::isspace(static_cast<unsigned char>(*end))) end++;
  if (end == this_str || *end != '\0' || errno != 0) return false;
  Int i_int = static_cast<Int>(i);
  if (static_cast<int64>(i_int) != i || (i < 0 && !std::numeric_limits<Int>::is_signed))
    return false;
  *out = i_int;
  return true;
}

// Splits and converts every piece; false (and *out cleared) if any piece is
// not an integer.
template <class I>
bool SplitStringToIntegers(const std::string &full, const char *delim, bool omit_empty_strings,
                           std::vector<I> *out) {
  out->clear();
  std::vector<std::string> pieces;
  SplitStringToVector(full, delim, omit_empty_strings, &pieces);
  out->resize(pieces.size());
  for (size_t i = 0; i < pieces.size(); i++) {
    if (!ConvertStringToInteger(pieces[i], &(*out)[i])) {
      out->clear();
      return false;
    }
  }
  return true;
}

// The whole string as a real number (also "inf", "-inf", "nan"); false
// otherwise.
template <typename T>
bool ConvertStringToReal(const std::string &str, T *out);

template <class F>
bool SplitStringToFloats(const std::string &full, const char *delim, bool omit_empty_strings,
                         std::vector<F> *out);

// Removes leading and trailing whitespace.
void Trim(std::string *str);

// Splits at the first run of whitespace after trimming; *rest is trimmed.
void SplitStringOnFirstSpace(const std::string &line, std::string *first, std::string *rest);

// Non-empty printable text without whitespace.
bool IsToken(const std::string &token);

// Printable text without newlines or leading/trailing whitespace.
bool IsLine(const std::string &line);

}  // namespace kaldi

#endif  // KALDI_UTIL_TEXT_UTILS_H_
