/*
 * Parses numbers, vectors and matrices from streams for the readers of the matrix classes. The
 * text readers look at one character ahead to choose between a number, a word such as "nan", a
 * separator and the closing bracket, and consume input once the choice is made. They return false
 * with a reason in *error and leave raising the error to the caller, whereas the raw binary reader
 * reports failure through the stream's fail bit. Output containers may hold part of the data after
 * a failure.
 */
#include "matrix/matrix-read-helpers.h"

#include <strings.h>
#include <cctype>
#include <cstring>
#include <limits>

#include "base/io-limits.h"
#include "matrix/kaldi-vector.h"

namespace kaldi {

// The result has at most 20 characters: a word of 20 stays whole, one of 21 becomes 17 plus the
// dots.
std::string ShortenWord(const std::string &word) {
  if (word.length() > 20) return word.substr(0, 17) + "...";
  return word;
}

template <typename Real>
void ReadRawValues(std::istream &is, MatrixIndexT size, Vector<Real> *v) {
  // The count is tested before Resize, so a rejected size from a damaged header allocates nothing
  // and leaves *v as it was.
  if (!CountFitsStream(is, size, sizeof(Real))) {
    is.setstate(std::ios::failbit);
    return;
  }
  v->Resize(size, kUndefined);
  if (size > 0) is.read(reinterpret_cast<char *>(v->Data()), sizeof(Real) * size);
}

template <typename Real>
bool ParseInfOrNan(const std::string &word, Real *value) {
  // The whole word must match, so "nan]" is refused: these words need whitespace before the
  // closing bracket, while a number does not.
  if (!strcasecmp(word.c_str(), "inf") || !strcasecmp(word.c_str(), "infinity")) {
    *value = std::numeric_limits<Real>::infinity();
    KALDI_WARN << "Reading infinite value into vector or matrix.";
    return true;
  }
  if (!strcasecmp(word.c_str(), "nan")) {
    *value = std::numeric_limits<Real>::quiet_NaN();
    KALDI_WARN << "Reading NaN value into vector or matrix.";
    return true;
  }
  return false;
}

namespace {

// Consumes the newline (or "\r\n") that directly follows a closing bracket.
void EatNewlineAfterBracket(std::istream &is) {
  int c = is.peek();
  if (c == '\r') {
    // A '\r' is consumed even when no '\n' follows it.
    is.get();
    if (is.peek() == '\n') is.get();
  } else if (c == '\n') {
    is.get();
  }
}

bool ReadOpeningBracket(std::istream &is, bool *empty, std::ostringstream *error) {
  std::string word;
  is >> word;
  if (is.fail()) {
    *error << "EOF while trying to read vector or matrix.";
    return false;
  }
  *empty = (word == "[]");
  // The bracket is read as a whole word, so "[ 1 ]" is accepted but "[1 ]" is refused with "[1" in
  // the message.
  if (!*empty && word != "[") {
    *error << "Expected \"[\" but got " << ShortenWord(word);
    return false;
  }
  return true;
}

// Reads a number into *value; when that fails, writes `failure` to *error.
template <typename Real>
bool ReadTextNumber(std::istream &is, const char *failure, Real *value, std::ostringstream *error) {
  is >> *value;
  if (!is.fail()) return true;
  *error << failure;
  return false;
}

// Reads the next word into *value if ParseInfOrNan takes it, else explains
// in *error.
template <typename Real>
bool ReadInfOrNanWord(std::istream &is, const char *what, Real *value, std::ostringstream *error) {
  std::string word;
  is >> word;
  if (ParseInfOrNan(word, value)) return true;
  *error << "Expecting numeric " << what << " data, got " << ShortenWord(word);
  return false;
}

}  // namespace

template <typename Real>
bool ReadTextValue(std::istream &is, const char *what, const char *number_failure, Real *value,
                   std::ostringstream *error) {
  // The caller must have skipped whitespace already: a leading space would send even a valid
  // number to the word branch, where it is refused.
  int c = is.peek();
  if (c == '-' || (c >= '0' && c <= '9')) return ReadTextNumber(is, number_failure, value, error);
  return ReadInfOrNanWord(is, what, value, error);
}

// Values must stay on one line, since a line break inside the brackets suggests a matrix. A
// newline after "]" is consumed, so the next read starts on the following line.
template <typename Real>
bool ReadTextVector(std::istream &is, std::vector<Real> *data, std::ostringstream *error) {
  data->clear();
  bool empty;
  if (!ReadOpeningBracket(is, &empty, error)) return false;
  if (empty) return true;
  while (true) {
    int c = is.peek();
    if (c == '-' || (c >= '0' && c <= '9')) {
      Real r;
      if (!ReadTextNumber(is, "Failed to read number.", &r, error)) return false;
      int next = is.peek();
      // "1]" passes and "1x" does not. Input that ends right after a digit also fails here, so "[
      // 1" gives this message and "[ 1 " the EOF one.
      if (next == EOF || (!std::isspace(next) && next != ']')) {
        *error << "Expected whitespace after number.";
        return false;
      }
      data->push_back(r);
    } else if (c == ' ' || c == '\t') {
      is.get();
    } else if (c == ']') {
      is.get();
      EatNewlineAfterBracket(is);
      return true;
    } else if (c == EOF) {
      *error << "EOF while reading vector data.";
      return false;
    } else if (c == '\n' || c == '\r') {
      *error << "Newline found while reading vector (maybe it's a matrix?)";
      return false;
    } else {
      Real r;
      if (!ReadInfOrNanWord(is, "vector", &r, error)) return false;
      data->push_back(r);
    }
  }
}

template <typename Real>
bool ReadTextMatrix(std::istream &is, std::vector<std::vector<Real> > *rows,
                    std::ostringstream *error) {
  rows->clear();
  bool empty;
  if (!ReadOpeningBracket(is, &empty, error)) return false;
  if (empty) return true;
  std::vector<Real> row;
  auto end_row = [&]() -> bool {
    // Blank lines add no row, which lets the text start with "[\n" and end with a newline before
    // "]".
    if (row.empty()) return true;
    if (!rows->empty() && rows->front().size() != row.size()) {
      *error << "Matrix has inconsistent #cols: " << rows->front().size() << " vs." << row.size()
             << " (processing row" << rows->size() << ")";
      return false;
    }
    rows->push_back(row);
    row.clear();
    return true;
  };
  while (true) {
    int c = is.peek();
    if (c == ']') {
      is.get();
      EatNewlineAfterBracket(is);
      // The last row may have no newline of its own, so the bracket ends it: in "[ 1 2 ; 3 4 ]"
      // the ';' stores 1 2 and the ']' stores 3 4.
      return end_row();
    } else if (c == '\n' || c == ';') {
      // Newlines must be handled before the isspace branch, which would skip them and merge the
      // rows.
      is.get();
      if (!end_row()) return false;
    } else if (c == EOF) {
      *error << "EOF while reading matrix data.";
      return false;
    } else if (std::isspace(c)) {
      is.get();
    } else {
      Real r;
      // Unlike in ReadTextVector, no separator is checked after a number, so "1;2" gives two rows.
      if (!ReadTextValue(is, "matrix", "Stream failure/EOF while reading matrix data.", &r, error))
        return false;
      row.push_back(r);
    }
  }
}

// The template bodies live in this source file, so other sources can link only against the types
// instantiated here.
template void ReadRawValues(std::istream &, MatrixIndexT, Vector<float> *);
template void ReadRawValues(std::istream &, MatrixIndexT, Vector<double> *);
template bool ParseInfOrNan(const std::string &, float *);
template bool ParseInfOrNan(const std::string &, double *);
template bool ReadTextValue(std::istream &, const char *, const char *, float *,
                            std::ostringstream *);
template bool ReadTextValue(std::istream &, const char *, const char *, double *,
                            std::ostringstream *);
template bool ReadTextVector(std::istream &, std::vector<float> *, std::ostringstream *);
template bool ReadTextVector(std::istream &, std::vector<double> *, std::ostringstream *);
template bool ReadTextMatrix(std::istream &, std::vector<std::vector<float> > *,
                             std::ostringstream *);
template bool ReadTextMatrix(std::istream &, std::vector<std::vector<double> > *,
                             std::ostringstream *);

}  // namespace kaldi
