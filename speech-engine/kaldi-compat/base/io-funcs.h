// Reading and writing of basic types, tokens and integer vectors in the
// library's binary and text modes. Binary integers carry a size byte
// (negative for unsigned types); tokens are followed by one space in both
// modes; a binary file starts with "\0B".
#ifndef KALDI_BASE_IO_FUNCS_H_
#define KALDI_BASE_IO_FUNCS_H_

#include <istream>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include "base/kaldi-error.h"
#include "base/kaldi-types.h"

namespace kaldi {

// Writes an integer type, float, double or bool.
template <class T>
void WriteBasicType(std::ostream &os, bool binary, T t);
// Reads what WriteBasicType wrote; raises an error on a type mismatch or a
// failed read. A float reader also accepts a binary double and vice versa.
template <class T>
void ReadBasicType(std::istream &is, bool binary, T *t);

template <>
void WriteBasicType<bool>(std::ostream &os, bool binary, bool b);
template <>
void ReadBasicType<bool>(std::istream &is, bool binary, bool *b);
template <>
void WriteBasicType<float>(std::ostream &os, bool binary, float f);
template <>
void WriteBasicType<double>(std::ostream &os, bool binary, double f);
template <>
void ReadBasicType<float>(std::istream &is, bool binary, float *f);
template <>
void ReadBasicType<double>(std::istream &is, bool binary, double *f);

template <class T>
void WriteIntegerVector(std::ostream &os, bool binary, const std::vector<T> &v);
// Replaces *v with the vector read.
template <class T>
void ReadIntegerVector(std::istream &is, bool binary, std::vector<T> *v);

template <class T>
void WriteIntegerPairVector(std::ostream &os, bool binary, const std::vector<std::pair<T, T> > &v);
template <class T>
void ReadIntegerPairVector(std::istream &is, bool binary, std::vector<std::pair<T, T> > *v);

// Writes the token followed by a space. The token must be non-empty and hold
// no whitespace.
void WriteToken(std::ostream &os, bool binary, const char *token);
void WriteToken(std::ostream &os, bool binary, const std::string &token);

// The next byte without consuming it (-1 at end of stream); text mode skips
// whitespace first.
int Peek(std::istream &is, bool binary);

// Reads a whitespace-delimited token and consumes the one whitespace
// character after it.
void ReadToken(std::istream &is, bool binary, std::string *token);

// Like Peek, but when the next byte is '<' returns the byte after it.
int PeekToken(std::istream &is, bool binary);

// Reads a token that must equal `token` (or `token` without its leading
// '<'); raises an error otherwise.
void ExpectToken(std::istream &is, bool binary, const char *token);
void ExpectToken(std::istream &is, bool binary, const std::string &token);

// Writes the binary header in binary mode and raises the precision to at
// least 7 for text output.
void InitKaldiOutputStream(std::ostream &os, bool binary);

// Detects the mode from the header: "\0B" is consumed and gives binary; any
// other first byte gives text and nothing is consumed. Returns false when
// the first byte is 0 but the second is not 'B'.
bool InitKaldiInputStream(std::istream &is, bool *binary);

}  // namespace kaldi

#include "base/io-funcs-inl.h"

#endif  // KALDI_BASE_IO_FUNCS_H_
