/*
 * Turns the text of network config lines into values, and descriptor expressions into tokens.
 * ParseLine cuts off the comment, takes the first word, then walks over the rest, storing each key
 * with its unquoted value and a used flag that starts false. GetValue sets that flag, so
 * UnusedValues tells something only after the caller has asked for the keys it knows. Malformed
 * input is reported by returning false.
 */
#include "nnet3/nnet-parse.h"

#include <cctype>
#include <cerrno>
#include <climits>
#include <cstdlib>

namespace kaldi {
namespace nnet3 {

namespace {

bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

std::string Trim(const std::string &s) {
  size_t begin = 0, end = s.size();
  while (begin < end && IsBlank(s[begin])) begin++;
  while (end > begin && IsBlank(s[end - 1])) end--;
  return s.substr(begin, end - begin);
}

// The size test keeps a lone quote from being taken as both its opening and closing mark.
std::string Unquote(const std::string &s) {
  if (s.size() >= 2 && (s[0] == '\'' || s[0] == '"') && s.back() == s[0])
    return s.substr(1, s.size() - 2);
  return s;
}

}  // namespace

// The casts are needed because isalpha and isalnum are undefined for negative char values, which
// bytes above 127 can be.
bool IsValidName(const std::string &name) {
  if (name.empty()) return false;
  if (!std::isalpha(static_cast<unsigned char>(name[0])) && name[0] != '_') return false;
  for (char c : name) {
    if (!std::isalnum(static_cast<unsigned char>(c)) && c != '_' && c != '-' && c != '.')
      return false;
  }
  return true;
}

bool ConfigLine::ParseLine(const std::string &line, std::string *error) {
  data_.clear();
  first_token_.clear();
  whole_line_ = line;
  std::string text = line.substr(0, line.find('#'));
  text = Trim(text);
  if (text.empty()) return true;
  size_t first_end = 0;
  while (first_end < text.size() && !IsBlank(text[first_end])) first_end++;
  first_token_ = text.substr(0, first_end);
  if (first_token_.find('=') != std::string::npos || !IsValidName(first_token_)) {
    *error = "invalid first token '" + first_token_ + "'";
    return false;
  }
  std::string rest = Trim(text.substr(first_end));
  // Each '=' separates a key (the word before it) from a value (everything
  // up to the last blank before the next '=').
  size_t pos = 0;
  while (pos < rest.size()) {
    size_t eq = rest.find('=', pos);
    if (eq == std::string::npos) {
      *error = "expected key=value in '" + rest.substr(pos) + "'";
      return false;
    }
    std::string key = Trim(rest.substr(pos, eq - pos));
    if (!IsValidName(key)) {
      *error = "invalid key '" + key + "'";
      return false;
    }
    size_t value_begin = eq + 1, value_end;
    // A quoted value ends at the matching quote, not at the next '=', so it may itself hold '=',
    // as in x='a=b'.
    if (value_begin < rest.size() && (rest[value_begin] == '\'' || rest[value_begin] == '"')) {
      size_t close = rest.find(rest[value_begin], value_begin + 1);
      if (close == std::string::npos) {
        *error = "unterminated quote in value of '" + key + "'";
        return false;
      }
      value_end = close + 1;
      pos = value_end;
    } else {
      size_t next_eq = rest.find('=', value_begin);
      if (next_eq == std::string::npos) {
        value_end = rest.size();
      } else {
        // In "a=x y b=2" the next '=' is at 7, so the end moves back to 6, just after the blank.
        // The value is "x y" once trimmed, and the next key starts at 'b'.
        value_end = next_eq;
        while (value_end > value_begin && !IsBlank(rest[value_end - 1])) value_end--;
        if (value_end == value_begin) {
          *error = "missing value for '" + key + "'";
          return false;
        }
      }
      pos = value_end;
    }
    std::string value = Unquote(Trim(rest.substr(value_begin, value_end - value_begin)));
    data_.emplace(key, std::make_pair(value, false));
    while (pos < rest.size() && IsBlank(rest[pos])) pos++;
  }
  return true;
}

bool ConfigLine::GetValue(const std::string &key, std::string *value) {
  auto it = data_.find(key);
  if (it == data_.end()) return false;
  it->second.second = true;
  *value = it->second.first;
  return true;
}

// A value that fails to convert has already been marked as used, and *value is left as it was.
bool ConfigLine::GetValue(const std::string &key, int32 *value) {
  std::string text;
  return GetValue(key, &text) && ConvertStringToInteger(text, value);
}

bool ConfigLine::GetValue(const std::string &key, BaseFloat *value) {
  std::string text;
  return GetValue(key, &text) && ConvertStringToReal(text, value);
}

std::string ConfigLine::UnusedValues() const {
  std::string unused;
  for (const auto &entry : data_) {
    if (!entry.second.second) {
      if (!unused.empty()) unused += ' ';
      unused += entry.first + "=" + entry.second.first;
    }
  }
  return unused;
}

void TokenizeDescriptor(const std::string &text, std::vector<std::string> *tokens) {
  tokens->clear();
  std::string current;
  for (char c : text) {
    if (c == '(' || c == ')' || c == ',' || IsBlank(c)) {
      // Flushing only non-empty words keeps runs of blanks from giving empty tokens:
      // "Offset(input, -1)" gives six tokens, with -1 as one of them.
      if (!current.empty()) tokens->push_back(current);
      current.clear();
      if (!IsBlank(c)) tokens->push_back(std::string(1, c));
    } else {
      current += c;
    }
  }
  if (!current.empty()) tokens->push_back(current);
}

bool ConvertStringToInteger(const std::string &text, int32 *value) {
  // For empty text strtoll leaves end at the terminator, so without this test it would pass as 0.
  if (text.empty()) return false;
  char *end = nullptr;
  // strtoll sets errno on overflow but never clears it, so a stale value would fail good input.
  errno = 0;
  long long v = std::strtoll(text.c_str(), &end, 10);
  if (errno != 0 || *end != '\0' || v < INT32_MIN || v > INT32_MAX) return false;
  *value = static_cast<int32>(v);
  return true;
}

bool ConvertStringToReal(const std::string &text, BaseFloat *value) {
  if (text.empty()) return false;
  char *end = nullptr;
  errno = 0;
  double v = std::strtod(text.c_str(), &end);
  if (errno != 0 || *end != '\0') return false;
  *value = static_cast<BaseFloat>(v);
  return true;
}

}  // namespace nnet3
}  // namespace kaldi
