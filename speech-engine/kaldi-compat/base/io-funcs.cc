/*
 * Implements the non-integer part of the stream format: bool, float and double values, tokens, and
 * the header that tells binary from text. Callers settle the mode once with the header functions
 * and then pass it to each read or write. Tokens look the same in both modes and act as markers
 * between values, so a reader that loses its place fails at the next expected token. Checks that
 * fail go to KALDI_ERR with the stream position where that helps.
 */
#include "base/io-funcs.h"

#include <cctype>
#include <cstring>

#include "base/kaldi-utils.h"

namespace kaldi {

namespace {

// Readers split tokens at whitespace, so "a b" would come back as two tokens and an empty one
// could not be found again.
void CheckToken(const char *token) {
  if (*token == '\0') KALDI_ERR << "Token is empty (not a valid token)";
  for (const char *p = token; *p != '\0'; p++) {
    // The cast is needed because isspace is undefined for negative char values, which bytes above
    // 127 can be.
    if (std::isspace(static_cast<unsigned char>(*p)))
      KALDI_ERR << "Token is not a valid token (contains space): '" << token << "'";
  }
}

// The stream position for messages; clears a failed state first so that
// the position is meaningful.
std::streamoff Position(std::istream &is) {
  is.clear();
  return is.tellg();
}

// The size byte is 4 for float and 8 for double, which lets the readers tell the two apart.
template <class Real>
void WriteFloat(std::ostream &os, bool binary, Real f) {
  if (binary) {
    char c = sizeof(f);
    os.put(c);
    os.write(reinterpret_cast<const char *>(&f), sizeof(f));
  } else {
    os << f << " ";
  }
}

}  // namespace

// A bool is the letter T or F in both modes, with no size byte; only text mode adds a space.
template <>
void WriteBasicType<bool>(std::ostream &os, bool binary, bool b) {
  os << (b ? "T" : "F");
  if (!binary) os << " ";
  if (os.fail()) KALDI_ERR << "Write failure in WriteBasicType<bool>";
}

template <>
void ReadBasicType<bool>(std::istream &is, bool binary, bool *b) {
  KALDI_ASSERT(b != nullptr);
  if (!binary) is >> std::ws;
  // End of stream matches neither letter and so takes the error branch.
  char c = static_cast<char>(is.peek());
  if (c == 'T') {
    *b = true;
    is.get();
  } else if (c == 'F') {
    *b = false;
    is.get();
  } else {
    // Fetched before Position() clears the stream state.
    int next = is.peek();
    KALDI_ERR << "Read failure in ReadBasicType<bool>, file position is " << Position(is)
              << ", next char is " << CharToString(static_cast<char>(next));
  }
}

template <>
void WriteBasicType<float>(std::ostream &os, bool binary, float f) {
  WriteFloat(os, binary, f);
}

template <>
void WriteBasicType<double>(std::ostream &os, bool binary, double f) {
  WriteFloat(os, binary, f);
}

template <>
void ReadBasicType<float>(std::istream &is, bool binary, float *f) {
  KALDI_ASSERT(f != nullptr);
  if (binary) {
    double d;
    int c = is.peek();
    if (c == sizeof(*f)) {
      is.get();
      is.read(reinterpret_cast<char *>(f), sizeof(*f));
    } else if (c == sizeof(d)) {
      // The size byte was only peeked at, so the double reader finds it and consumes it itself.
      // The value then loses precision in the narrowing to float.
      ReadBasicType(is, binary, &d);
      *f = static_cast<float>(d);
      return;
    } else {
      KALDI_ERR << "ReadBasicType: expected float, saw " << is.peek() << ", at file position "
                << Position(is);
    }
  } else {
    is >> *f;
  }
  if (is.fail()) KALDI_ERR << "ReadBasicType: failed to read, at file position " << Position(is);
}

template <>
void ReadBasicType<double>(std::istream &is, bool binary, double *d) {
  KALDI_ASSERT(d != nullptr);
  if (binary) {
    float f;
    int c = is.peek();
    if (c == sizeof(*d)) {
      is.get();
      is.read(reinterpret_cast<char *>(d), sizeof(*d));
    } else if (c == sizeof(f)) {
      // The same hand-over in the other direction; widening a float to double is exact.
      ReadBasicType(is, binary, &f);
      *d = f;
      return;
    } else {
      KALDI_ERR << "ReadBasicType: expected float, saw " << is.peek() << ", at file position "
                << Position(is);
    }
  } else {
    is >> *d;
  }
  if (is.fail()) KALDI_ERR << "ReadBasicType: failed to read, at file position " << Position(is);
}

void WriteToken(std::ostream &os, bool binary, const char *token) {
  (void)binary;
  KALDI_ASSERT(token != nullptr);
  CheckToken(token);
  os << token << " ";
  if (os.fail()) KALDI_ERR << "Write failure in WriteToken.";
}

void WriteToken(std::ostream &os, bool binary, const std::string &token) {
  WriteToken(os, binary, token.c_str());
}

int Peek(std::istream &is, bool binary) {
  if (!binary) is >> std::ws;
  return is.peek();
}

void ReadToken(std::istream &is, bool binary, std::string *token) {
  KALDI_ASSERT(token != nullptr);
  if (!binary) is >> std::ws;
  is >> *token;
  if (is.fail()) KALDI_ERR << "ReadToken, failed to read token at file position " << Position(is);
  int next = is.peek();
  // A token must be followed by whitespace, so one that ends exactly at the end of the stream is
  // an error.
  if (next == EOF || !std::isspace(next)) {
    KALDI_ERR << "ReadToken, expected space after token, saw instead "
              << CharToString(static_cast<char>(next)) << ", at file position " << Position(is);
  }
  // Exactly one character is taken. Skipping more could eat binary data that happens to hold
  // whitespace values, such as a byte of 10.
  is.get();
}

// Gives 'F' for both "<Foo>" and "Foo", so callers can branch on the first letter of a tag.
int PeekToken(std::istream &is, bool binary) {
  if (!binary) is >> std::ws;
  bool read_bracket = false;
  if (static_cast<char>(is.peek()) == '<') {
    read_bracket = true;
    is.get();
  }
  int ans = is.peek();
  // The '<' is put back. If the stream cannot do that, its state is cleared so reading can go on,
  // but the '<' stays consumed; ExpectToken allows for this.
  if (read_bracket && !is.unget()) is.clear();
  return ans;
}

void ExpectToken(std::istream &is, bool binary, const char *token) {
  // Taken before anything is read, since a failed stream no longer gives a usable position.
  std::streamoff pos_at_start = is.tellg();
  KALDI_ASSERT(token != nullptr);
  CheckToken(token);
  if (!binary) is >> std::ws;
  std::string str;
  is >> str;
  // Consumes the separator; at end of stream this get() fails, and the check below reports it.
  is.get();
  if (is.fail()) {
    KALDI_ERR << "Failed to read token [started at file position " << pos_at_start << "], expected "
              << token;
  }
  // The second comparison accepts "Foo>" for "<Foo>", the case where PeekToken could not return
  // the bracket.
  if (std::strcmp(str.c_str(), token) != 0 &&
      !(token[0] == '<' && std::strcmp(str.c_str(), token + 1) == 0)) {
    KALDI_ERR << "Expected token \"" << token << "\", got instead \"" << str << "\".";
  }
}

void ExpectToken(std::istream &is, bool binary, const std::string &token) {
  ExpectToken(is, binary, token.c_str());
}

void InitKaldiOutputStream(std::ostream &os, bool binary) {
  if (binary) {
    os.put('\0');
    os.put('B');
  }
  // Only ever raised: the stream default of 6 becomes 7, while a caller's 10 is kept.
  if (os.precision() < 7) os.precision(7);
}

bool InitKaldiInputStream(std::istream &is, bool *binary) {
  // An empty stream peeks as end of file, not 0, so it counts as text and gives true.
  if (is.peek() == '\0') {
    is.get();
    // On this failure the zero byte is already consumed and *binary has not been set.
    if (is.peek() != 'B') return false;
    is.get();
    *binary = true;
    return true;
  }
  *binary = false;
  return true;
}

}  // namespace kaldi
