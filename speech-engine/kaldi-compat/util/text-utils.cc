/*
 * Splits, joins, trims and checks strings and converts them to floating point. SplitStringToFloats
 * chains the splitter and the converter, which trims its input before parsing.
 */
#include "util/text-utils.h"

#include <strings.h>
#include <cctype>
#include <cmath>
#include <cstring>

namespace kaldi {

// Each character of delim is a delimiter on its own. Splitting "a::b" at ":" gives "a", "", "b",
// or "a", "b" when empty strings are omitted. The start != end test drops the empty piece after a
// trailing delimiter, where found is npos and so differs from start.
void SplitStringToVector(const std::string &full, const char *delim, bool omit_empty_strings,
                         std::vector<std::string> *out) {
  size_t start = 0, found = 0, end = full.size();
  out->clear();
  while (found != std::string::npos) {
    found = full.find_first_of(delim, start);
    // Without a delimiter the last piece runs to the end.
    if (!omit_empty_strings || (found != start && start != end))
      out->push_back(
          full.substr(start, found == std::string::npos ? std::string::npos : found - start));
    start = found + 1;
  }
}

// Unlike in splitting, delim is inserted whole. The first flag changes only after a piece is
// added, so {"", "a", "b"} with "," gives "a,b" when empty strings are omitted, not ",a,b".
void JoinVectorToString(const std::vector<std::string> &vec_in, const char *delim,
                        bool omit_empty_strings, std::string *str_out) {
  std::string joined;
  bool first = true;
  for (const std::string &piece : vec_in) {
    if (omit_empty_strings && piece.empty()) continue;
    if (!first) joined.append(delim);
    joined.append(piece);
    first = false;
  }
  str_out->swap(joined);
}

template <typename T>
bool ConvertStringToReal(const std::string &str, T *out) {
  std::string s = str;
  Trim(&s);
  if (s.empty()) return false;
  const char *p = s.c_str();
  bool negative = (*p == '-');
  const char *word = (*p == '-' || *p == '+') ? p + 1 : p;
  if (!strcasecmp(word, "inf") || !strcasecmp(word, "infinity")) {
    *out = negative ? -std::numeric_limits<T>::infinity() : std::numeric_limits<T>::infinity();
    return true;
  }
  if (!strcasecmp(word, "nan")) {
    *out = std::numeric_limits<T>::quiet_NaN();
    return true;
  }
  char *end = nullptr;
  // strtod sets errno only on an error, so a stale ERANGE would reject a good number.
  errno = 0;
  double d = std::strtod(p, &end);
  if (end == p || *end != '\0' || errno == ERANGE) return false;
  // Catches doubles too large for T: "1e39" fails for float but converts for double.
  if (std::isfinite(d) && std::abs(d) > std::numeric_limits<T>::max()) return false;
  *out = static_cast<T>(d);
  return true;
}

// All or nothing: one bad piece empties out. An empty piece does not convert, so "1,,2" split at
// "," fails unless empty strings are omitted.
template <class F>
bool SplitStringToFloats(const std::string &full, const char *delim, bool omit_empty_strings,
                         std::vector<F> *out) {
  out->clear();
  std::vector<std::string> pieces;
  SplitStringToVector(full, delim, omit_empty_strings, &pieces);
  out->resize(pieces.size());
  for (size_t i = 0; i < pieces.size(); i++) {
    if (!ConvertStringToReal(pieces[i], &(*out)[i])) {
      out->clear();
      return false;
    }
  }
  return true;
}

void Trim(std::string *str) {
  const char *white_chars = " \t\n\r\f\v";
  std::string::size_type pos = str->find_last_not_of(white_chars);
  if (pos == std::string::npos) {
    str->clear();
    return;
  }
  // Some non-white character exists from here on, so the search below cannot return npos.
  str->erase(pos + 1);
  pos = str->find_first_not_of(white_chars);
  if (pos != 0) str->erase(0, pos);
}

void SplitStringOnFirstSpace(const std::string &str, std::string *first, std::string *rest) {
  const char *white_chars = " \t\n\r\f\v";
  typedef std::string::size_type I;
  const I npos = std::string::npos;
  I first_nonwhite = str.find_first_not_of(white_chars);
  if (first_nonwhite == npos) {
    first->clear();
    rest->clear();
    return;
  }
  I next_white = str.find_first_of(white_chars, first_nonwhite);
  if (next_white == npos) {
    *first = std::string(str, first_nonwhite);
    rest->clear();
    return;
  }
  I next_nonwhite = str.find_first_not_of(white_chars, next_white);
  if (next_nonwhite == npos) {
    *first = std::string(str, first_nonwhite, next_white - first_nonwhite);
    rest->clear();
    return;
  }
  // For "  a  b c " the indices are 2, 3, 5 and 7, giving "a" and the 3 characters "b c". str is
  // read again after first is assigned, so the two must be different objects.
  I last_nonwhite = str.find_last_not_of(white_chars);
  *first = std::string(str, first_nonwhite, next_white - first_nonwhite);
  *rest = std::string(str, next_nonwhite, last_nonwhite + 1 - next_nonwhite);
}

bool IsToken(const std::string &token) {
  if (token.empty()) return false;
  for (char ch : token) {
    // isspace and isprint are undefined for negative char values. Non-space bytes from 128 up
    // pass, which lets UTF-8 text through.
    unsigned char c = static_cast<unsigned char>(ch);
    if (std::isspace(c) || (!std::isprint(c) && c < 128)) return false;
  }
  return true;
}

bool IsLine(const std::string &line) {
  if (line.find('\n') != std::string::npos) return false;
  if (line.empty()) return true;
  // front() and back() need a non-empty string, so the empty line is accepted before this.
  if (std::isspace(static_cast<unsigned char>(line.front())) ||
      std::isspace(static_cast<unsigned char>(line.back())))
    return false;
  for (char ch : line) {
    unsigned char c = static_cast<unsigned char>(ch);
    if (!std::isprint(c) && !std::isspace(c) && c < 128) return false;
  }
  return true;
}

// The template bodies are in this source file, so other files can link only against the types
// instantiated here.
template bool ConvertStringToReal(const std::string &, float *);
template bool ConvertStringToReal(const std::string &, double *);
template bool SplitStringToFloats(const std::string &, const char *, bool, std::vector<float> *);
template bool SplitStringToFloats(const std::string &, const char *, bool, std::vector<double> *);

}  // namespace kaldi
