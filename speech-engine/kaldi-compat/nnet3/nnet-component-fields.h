// The training-only fields of a component body (learning rates, statistics,
// natural-gradient settings, ...): inference ignores them, but they are kept
// in the order read so that writing a component reproduces its file bytes.
#ifndef KALDI_NNET3_NNET_COMPONENT_FIELDS_H_
#define KALDI_NNET3_NNET_COMPONENT_FIELDS_H_

#include <initializer_list>
#include <map>
#include <string>
#include <vector>

#include "base/kaldi-common.h"
#include "matrix/kaldi-matrix.h"
#include "matrix/kaldi-vector.h"

namespace kaldi {
namespace nnet3 {

// How the value after a token is encoded.
enum class FieldKind {
  kInt32,
  kFloat,
  kDouble,
  kBool,
  kFlag,
  kInt32Pair,
  kFloatPair,
  kVector,
  kMatrix,
  kIntVector
};

class ComponentFields {
 public:
  // Reads "<Token> value" fields until a token listed in `stop`, which is
  // returned (consumed). Each token's kind comes from `overrides` or, failing
  // that, the common table; an unknown token raises an error naming it and
  // `component_type`. A stop token that merely contains the text of the
  // first stop token (e.g. "NaturalGradientAffineComponent>") also stops.
  std::string ReadUntil(std::istream &is, bool binary, const std::string &component_type,
                        std::initializer_list<const char *> stop,
                        const std::map<std::string, FieldKind> &overrides = {});

  // Writes the fields in the order read.
  void Write(std::ostream &os, bool binary) const;

  // A field's first number (0 when absent) and presence.
  bool Has(const std::string &token) const;
  double Number(const std::string &token) const;
  // Adds the field or changes its first number (kind from the common table).
  void SetNumber(const std::string &token, double value);

  // Appends a field with the given number (for components made in code).
  void Add(const std::string &token, FieldKind kind, double value);

  // The value of a vector, matrix or integer-vector field; raises an error
  // naming the token when it is absent.
  const Vector<BaseFloat> &VectorValue(const std::string &token) const;
  const Matrix<BaseFloat> &MatrixValue(const std::string &token) const;
  std::vector<int32> IntVectorValue(const std::string &token) const;

 private:
  struct Field {
    std::string token;
    FieldKind kind;
    std::vector<double> numbers;  // scalars, pairs and integer vectors
    Vector<BaseFloat> vector;
    Matrix<BaseFloat> matrix;
  };
  const Field &Find(const std::string &token) const;
  // Reads the value after field->token, encoded as field->kind.
  static void ReadValue(std::istream &is, bool binary, Field *field);
  std::vector<Field> fields_;
};

// Reads one token and raises an error naming `component_type` unless it is
// `expected`.
void ExpectComponentToken(std::istream &is, bool binary, const std::string &component_type,
                          const std::string &expected);

}  // namespace nnet3
}  // namespace kaldi

#endif  // KALDI_NNET3_NNET_COMPONENT_FIELDS_H_
