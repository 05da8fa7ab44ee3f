/*
 * Reads the tagged fields of a component body into an ordered list, answers lookups by token and
 * writes the list back. ReadUntil takes one token at a time until a stop token; for the others,
 * the token's kind decides how ReadValue parses the value and whether it lands in the numbers, the
 * vector or the matrix of a Field. Write switches on the same kind, so the two must change
 * together. Lookups scan from the front, so the first of several fields with equal tokens is the
 * one seen.
 */
#include "nnet3/nnet-component-fields.h"

namespace kaldi {
namespace nnet3 {

namespace {

// Built on the first call and shared by later ones. The keys keep their angle brackets, as tokens
// do in the stream. A token listed under the wrong kind would make ReadValue consume the wrong
// input and leave the stream out of step for the fields that follow.
const std::map<std::string, FieldKind> &CommonKinds() {
  static const std::map<std::string, FieldKind> kinds = [] {
    std::map<std::string, FieldKind> k;
    for (const char *t :
         {"<Dim>", "<BlockDim>", "<RankIn>", "<RankOut>", "<UpdatePeriod>", "<Rank>",
          "<ZeroingInterval>", "<RecurrenceInterval>", "<TimePeriod>", "<SpecAugmentMaxRegions>",
          "<TimeMaskMaxFrames>", "<InputDim>", "<OutputDim>"})
      k[t] = FieldKind::kInt32;
    for (const char *t : {"<LearningRateFactor>",
                          "<MaxChange>",
                          "<L2Regularize>",
                          "<LearningRate>",
                          "<OrthonormalConstraint>",
                          "<NumSamplesHistory>",
                          "<Alpha>",
                          "<MaxChangePerSample>",
                          "<SelfRepairLowerThreshold>",
                          "<SelfRepairUpperThreshold>",
                          "<SelfRepairScale>",
                          "<BackpropScale>",
                          "<Scale>",
                          "<ClippingThreshold>",
                          "<ZeroingThreshold>",
                          "<MaxMemoryMb>",
                          "<NumMinibatchesHistory>",
                          "<MaxChangePerMinibatch>",
                          "<Epsilon>",
                          "<TargetRms>",
                          "<DropoutProportion>",
                          "<SpecAugmentMaxProportion>",
                          "<ZeroedProportion>"})
      k[t] = FieldKind::kFloat;
    for (const char *t :
         {"<Count>", "<OderivCount>", "<NumDimsSelfRepaired>", "<NumDimsProcessed>",
          "<UpdateCount>", "<ActiveScalingCount>", "<MaxChangeScaleStats>", "<NumElementsClipped>",
          "<NumElementsZeroed>", "<NumElementsProcessed>", "<NumZeroingBoundaries>"})
      k[t] = FieldKind::kDouble;
    for (const char *t : {"<IsGradient>", "<UseNaturalGradient>", "<AddLogStddev>",
                          "<DropoutPerFrame>", "<UseDropout>", "<TestMode>"})
      k[t] = FieldKind::kBool;
    k["<Continuous>"] = FieldKind::kFlag;
    k["<RankInOut>"] = FieldKind::kInt32Pair;
    k["<AlphaInOut>"] = FieldKind::kFloatPair;
    for (const char *t : {"<ValueAvg>", "<DerivAvg>", "<OderivRms>", "<StatsMean>", "<StatsVar>",
                          "<Scales>", "<Offsets>", "<Bias>", "<BiasParams>", "<SelfRepairConfig>",
                          "<SelfRepairProb>", "<Params>"})
      k[t] = FieldKind::kVector;
    k["<LinearParams>"] = FieldKind::kMatrix;
    for (const char *t : {"<TimeOffsets>", "<ColumnMap>", "<RequiredTimeOffsets>"})
      k[t] = FieldKind::kIntVector;
    return k;
  }();
  return kinds;
}

// The stop token that `token` ends the fields with, or "" when it ends
// nothing: one of `stop` exactly, or, when the first stop token is a closing
// one, any token that holds its text (loose_stop) and ends with '>'.
std::string StopTokenFor(const std::string &token, std::initializer_list<const char *> stop,
                         const std::string &loose_stop) {
  // An exact match returns the token itself, so a caller with several stop tokens can tell which
  // one ended the fields.
  for (const char *s : stop)
    if (token == s) return token;
  // A loose match returns the first stop token, not the text read: with "</AffineComponent>"
  // first, loose_stop is "AffineComponent>", and "NaturalGradientAffineComponent>" comes back as
  // "</AffineComponent>".
  std::string first_stop = *stop.begin();
  if (first_stop.rfind("</", 0) == 0 && token.find(loose_stop) != std::string::npos &&
      token.back() == '>')
    return first_stop;
  return "";
}

// Reads one value of type T and appends it to *numbers.
template <typename T>
void AppendNumber(std::istream &is, bool binary, std::vector<double> *numbers) {
  // T picks the encoding that is read. Widening to double keeps int32 and float values exact, so
  // Write can cast them back without loss.
  T value;
  ReadBasicType(is, binary, &value);
  numbers->push_back(value);
}

// The kind of the value after `token`: from `overrides`, else from the
// common table; an unknown token raises an error.
FieldKind KindOf(const std::string &token, const std::string &component_type,
                 const std::map<std::string, FieldKind> &overrides) {
  auto override_kind = overrides.find(token);
  if (override_kind != overrides.end()) return override_kind->second;
  auto common_kind = CommonKinds().find(token);
  if (common_kind == CommonKinds().end())
    KALDI_ERR << "Reading " << component_type << ": unexpected token " << token;
  return common_kind->second;
}

}  // namespace

void ExpectComponentToken(std::istream &is, bool binary, const std::string &component_type,
                          const std::string &expected) {
  std::string token;
  ReadToken(is, binary, &token);
  if (token != expected)
    KALDI_ERR << "Reading " << component_type << ": expected " << expected << ", got " << token;
}

// Appends to fields_ without clearing it, so several calls on one object build a single list. The
// value after a stop token is left in the stream for the caller. `stop` must not be empty, since
// its first entry is read at once.
std::string ComponentFields::ReadUntil(std::istream &is, bool binary,
                                       const std::string &component_type,
                                       std::initializer_list<const char *> stop,
                                       const std::map<std::string, FieldKind> &overrides) {
  const std::string first_stop = *stop.begin();
  const std::string loose_stop = first_stop.substr(first_stop.find_first_not_of("</"));
  while (true) {
    std::string token;
    ReadToken(is, binary, &token);
    if (!is) KALDI_ERR << "Reading " << component_type << ": unexpected end of input";
    // Stop tokens are tested before the kind is looked up, so they need no entry in either table.
    std::string stop_token = StopTokenFor(token, stop, loose_stop);
    if (!stop_token.empty()) return stop_token;
    // Updatable components tolerate their opening token repeated here.
    if (token == "<" + component_type + ">") continue;
    Field field;
    field.token = token;
    field.kind = KindOf(token, component_type, overrides);
    ReadValue(is, binary, &field);
    if (!is) KALDI_ERR << "Reading " << component_type << ": bad value after " << token;
    fields_.push_back(std::move(field));
  }
}

// Write indexes numbers without checking its size, so each scalar kind must leave one entry here
// and each pair kind two.
void ComponentFields::ReadValue(std::istream &is, bool binary, Field *field) {
  switch (field->kind) {
    case FieldKind::kInt32: AppendNumber<int32>(is, binary, &field->numbers); break;
    case FieldKind::kFloat: AppendNumber<float>(is, binary, &field->numbers); break;
    case FieldKind::kDouble: AppendNumber<double>(is, binary, &field->numbers); break;
    case FieldKind::kBool: AppendNumber<bool>(is, binary, &field->numbers); break;
    // Nothing is read, as the token alone is the value; the 1 makes Number return 1 for a flag
    // that is present.
    case FieldKind::kFlag: field->numbers.push_back(1); break;
    case FieldKind::kInt32Pair:
      AppendNumber<int32>(is, binary, &field->numbers);
      AppendNumber<int32>(is, binary, &field->numbers);
      break;
    case FieldKind::kFloatPair:
      AppendNumber<float>(is, binary, &field->numbers);
      AppendNumber<float>(is, binary, &field->numbers);
      break;
    case FieldKind::kVector: field->vector.Read(is, binary); break;
    case FieldKind::kMatrix: field->matrix.Read(is, binary); break;
    case FieldKind::kIntVector: {
      std::vector<int32> v;
      ReadIntegerVector(is, binary, &v);
      field->numbers.assign(v.begin(), v.end());
      break;
    }
  }
}

void ComponentFields::Write(std::ostream &os, bool binary) const {
  for (const Field &field : fields_) {
    WriteToken(os, binary, field.token);
    switch (field.kind) {
      case FieldKind::kInt32:
        // The casts matter: the argument's type selects the encoding, and passing the stored
        // double would write something other than what ReadValue reads back in binary mode.
        WriteBasicType(os, binary, static_cast<int32>(field.numbers[0]));
        break;
      case FieldKind::kFloat:
        WriteBasicType(os, binary, static_cast<float>(field.numbers[0]));
        break;
      case FieldKind::kDouble: WriteBasicType(os, binary, field.numbers[0]); break;
      case FieldKind::kBool: WriteBasicType(os, binary, field.numbers[0] != 0); break;
      case FieldKind::kFlag: break;
      case FieldKind::kInt32Pair:
        WriteBasicType(os, binary, static_cast<int32>(field.numbers[0]));
        WriteBasicType(os, binary, static_cast<int32>(field.numbers[1]));
        break;
      case FieldKind::kFloatPair:
        WriteBasicType(os, binary, static_cast<float>(field.numbers[0]));
        WriteBasicType(os, binary, static_cast<float>(field.numbers[1]));
        break;
      case FieldKind::kVector: field.vector.Write(os, binary); break;
      case FieldKind::kMatrix: field.matrix.Write(os, binary); break;
      case FieldKind::kIntVector: {
        std::vector<int32> v(field.numbers.begin(), field.numbers.end());
        WriteIntegerVector(os, binary, v);
        break;
      }
    }
  }
}

bool ComponentFields::Has(const std::string &token) const {
  for (const Field &field : fields_)
    if (field.token == token) return true;
  return false;
}

// A field that holds no numbers, such as a vector or matrix, also gives 0, so 0 alone does not
// show that the token is absent; Has does.
double ComponentFields::Number(const std::string &token) const {
  for (const Field &field : fields_)
    if (field.token == token && !field.numbers.empty()) return field.numbers[0];
  return 0.0;
}

// An existing field keeps its kind, and Write casts to that kind: 2.7 set on an int32 field is
// written as 2. The at() call throws std::out_of_range when the field holds no numbers.
void ComponentFields::SetNumber(const std::string &token, double value) {
  for (Field &field : fields_) {
    if (field.token == token) {
      field.numbers.at(0) = value;
      return;
    }
  }
  // A new field goes last in the list, and so in the written output. The at() lookup throws
  // std::out_of_range for a token the common table lacks; such a token needs Add with an explicit
  // kind.
  Add(token, CommonKinds().at(token), value);
}

// Does not look for an existing field: adding a token twice makes Write emit both, while lookups
// see the first. Only one number is stored, so a pair kind does not fit here, as Write reads two.
void ComponentFields::Add(const std::string &token, FieldKind kind, double value) {
  Field field;
  field.token = token;
  field.kind = kind;
  field.numbers.push_back(value);
  fields_.push_back(std::move(field));
}

// KALDI_ERR throws, so no return follows it. The reference points into fields_ and may dangle once
// a later Add or ReadUntil makes the list grow.
const ComponentFields::Field &ComponentFields::Find(const std::string &token) const {
  for (const Field &field : fields_)
    if (field.token == token) return field;
  KALDI_ERR << "Component has no field " << token;
}

const Vector<BaseFloat> &ComponentFields::VectorValue(const std::string &token) const {
  return Find(token).vector;
}

const Matrix<BaseFloat> &ComponentFields::MatrixValue(const std::string &token) const {
  return Find(token).matrix;
}

// Copies the stored numbers, so unlike the two references above the result outlives changes to the
// fields.
std::vector<int32> ComponentFields::IntVectorValue(const std::string &token) const {
  const Field &field = Find(token);
  return std::vector<int32>(field.numbers.begin(), field.numbers.end());
}

}  // namespace nnet3
}  // namespace kaldi
