// Helpers shared by the vector, matrix and packed-matrix readers.
#ifndef KALDI_MATRIX_MATRIX_READ_HELPERS_H_
#define KALDI_MATRIX_MATRIX_READ_HELPERS_H_

#include <istream>
#include <sstream>
#include <string>
#include <vector>

#include "matrix/matrix-common.h"

namespace kaldi {

// A word cut to 17 characters plus "..." when longer than 20, for messages.
std::string ShortenWord(const std::string &word);

// Reads `size` raw values into *v (resized). On a short stream the stream's
// fail bit is set.
template <typename Real>
void ReadRawValues(std::istream &is, MatrixIndexT size, Vector<Real> *v);

// If `word` is inf/infinity/nan (any case), stores the value, warns and
// returns true.
template <typename Real>
bool ParseInfOrNan(const std::string &word, Real *value);

// Reads the value that starts at the next character: a number when that is
// a sign or a digit, else a word that ParseInfOrNan takes. On failure writes
// to *error `number_failure` for a number, "Expecting numeric <what> data,
// got <word>" for a word, and returns false.
template <typename Real>
bool ReadTextValue(std::istream &is, const char *what, const char *number_failure, Real *value,
                   std::ostringstream *error);

// Reads the text form " [ a b c ]\n" (or "[]"); returns false and explains
// in *error on failure.
template <typename Real>
bool ReadTextVector(std::istream &is, std::vector<Real> *data, std::ostringstream *error);

// Reads the text form " [\n a b \n c d ]\n" (rows end at a newline or ';');
// returns false and explains in *error on failure.
template <typename Real>
bool ReadTextMatrix(std::istream &is, std::vector<std::vector<Real> > *rows,
                    std::ostringstream *error);

}  // namespace kaldi

#endif  // KALDI_MATRIX_MATRIX_READ_HELPERS_H_
