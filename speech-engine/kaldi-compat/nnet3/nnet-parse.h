// The configuration-line language of network files: "first-token key=value
// ...", valid names, and the tokens of descriptor expressions.
#ifndef KALDI_NNET3_NNET_PARSE_H_
#define KALDI_NNET3_NNET_PARSE_H_

#include <map>
#include <string>
#include <vector>

#include "base/kaldi-common.h"

namespace kaldi {
namespace nnet3 {

// One parsed configuration line. Values run up to the last whitespace before
// the next '='; quotes ('...' or "...") are stripped; '#' starts a comment.
// Every key must be consumed with a Get* call; repeated keys keep the first.
class ConfigLine {
 public:
  // Parses `line`; returns false (with the reason in *error) when it is
  // malformed. An empty or comment-only line parses to an empty FirstToken.
  bool ParseLine(const std::string &line, std::string *error);

  const std::string &FirstToken() const { return first_token_; }
  const std::string &WholeLine() const { return whole_line_; }

  // Each returns false when the key is absent (or the value does not parse
  // as the type) and marks the key as used when it is present.
  bool GetValue(const std::string &key, std::string *value);
  bool GetValue(const std::string &key, int32 *value);
  bool GetValue(const std::string &key, BaseFloat *value);

  // Keys that no Get* call has consumed.
  std::string UnusedValues() const;

 private:
  std::string whole_line_;
  std::string first_token_;
  std::map<std::string, std::pair<std::string, bool> > data_;  // value, used
};

// A name starts with a letter or '_' and continues with letters, digits,
// '_', '-' or '.'.
bool IsValidName(const std::string &name);

// Splits a descriptor text on '(', ')', ',' and blanks; the three
// punctuation characters become tokens of their own.
void TokenizeDescriptor(const std::string &text, std::vector<std::string> *tokens);

// Parses an integer or a real number that must fill the whole string.
bool ConvertStringToInteger(const std::string &text, int32 *value);
bool ConvertStringToReal(const std::string &text, BaseFloat *value);

}  // namespace nnet3
}  // namespace kaldi

#endif  // KALDI_NNET3_NNET_PARSE_H_
