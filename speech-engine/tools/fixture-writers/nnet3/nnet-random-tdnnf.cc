/*
 * Writes a factored TDNN with random weights in Kaldi's binary nnet3 format. WriteRandomTdnnf
 * first collects the text lines that wire up the nodes, then writes them, the component count and
 * the components through a Writer. Each node refers to a component of the same name, so the wiring
 * and the component calls must be changed together. The weights come from one seeded generator, so
 * adding, resizing or moving a component also changes the random values written after it.
 */
#include "nnet3/nnet-random-tdnnf.h"

#include <cmath>
#include <random>
#include <sstream>
#include <string>

#include "matrix/kaldi-matrix.h"
#include "matrix/kaldi-vector.h"

namespace kaldi {
namespace nnet3 {

namespace {

// Writes tokens, values and whole components to the stream. Kaldi reads a component's fields by
// position, so the order of calls inside each component method is part of the format.
class Writer {
 public:
  Writer(uint32 seed, std::ostream &os) : random_(seed), os_(os) {}

  void Token(const std::string &token) { WriteToken(os_, true, token); }
  // The C++ type of the value decides how many bytes are written. That is why callers spell out
  // int32(20), 2000.0f or the double 0.0.
  template <class T>
  void Field(const std::string &token, T value) {
    Token(token);
    WriteBasicType(os_, true, value);
  }
  // Draws row by row before writing. The distribution is new on each call, so no spare value is
  // carried from one matrix to the next.
  void RandomMatrix(const std::string &token, int32 rows, int32 cols, BaseFloat stddev) {
    Matrix<BaseFloat> m(rows, cols);
    std::normal_distribution<float> gauss(0.0f, stddev);
    for (int32 r = 0; r < rows; r++)
      for (int32 c = 0; c < cols; c++) m(r, c) = gauss(random_);
    Token(token);
    m.Write(os_, true);
  }
  // With positive set, draws are folded to their absolute value, as variances must not be
  // negative: -0.2 becomes 0.2.
  void RandomVector(const std::string &token, int32 dim, BaseFloat mean, BaseFloat stddev,
                    bool positive = false) {
    Vector<BaseFloat> v(dim);
    std::normal_distribution<float> gauss(mean, stddev);
    for (int32 i = 0; i < dim; i++) v(i) = positive ? std::fabs(gauss(random_)) : gauss(random_);
    Token(token);
    v.Write(os_, true);
  }
  // Keeps the token and a vector of dimension 0 in place, since the reader still expects the
  // field.
  void EmptyVector(const std::string &token) {
    Token(token);
    Vector<BaseFloat>().Write(os_, true);
  }

  void Name(const std::string &name) {
    Token("<ComponentName>");
    Token(name);
  }
  // The matrix has a row per output and a column per input. A deviation of 1/sqrt(in) keeps output
  // variance near that of unit-variance inputs: for 100 inputs it is 0.1, and 100 terms of
  // variance 0.01 add up to 1.
  void FixedAffine(const std::string &name, int32 in, int32 out) {
    Name(name);
    Token("<FixedAffineComponent>");
    RandomMatrix("<LinearParams>", out, in, 1.0f / std::sqrt(static_cast<float>(in)));
    RandomVector("<BiasParams>", out, 0.0f, 0.1f);
    Token("</FixedAffineComponent>");
  }
  void NaturalGradientAffine(const std::string &name, int32 in, int32 out) {
    Name(name);
    Token("<NaturalGradientAffineComponent>");
    Field("<MaxChange>", 0.75f);
    Field("<LearningRate>", 0.001f);
    RandomMatrix("<LinearParams>", out, in, 1.0f / std::sqrt(static_cast<float>(in)));
    RandomVector("<BiasParams>", out, 0.0f, 0.1f);
    Field("<RankIn>", int32(20));
    Field("<RankOut>", int32(80));
    Field("<UpdatePeriod>", int32(4));
    Field("<NumSamplesHistory>", 2000.0f);
    Field("<Alpha>", 4.0f);
    Token("</NaturalGradientAffineComponent>");
  }
  void Linear(const std::string &name, int32 in, int32 out) {
    Name(name);
    Token("<LinearComponent>");
    Field("<MaxChange>", 0.75f);
    Field("<LearningRate>", 0.001f);
    RandomMatrix("<Params>", out, in, 1.0f / std::sqrt(static_cast<float>(in)));
    Field("<OrthonormalConstraint>", -1.0f);
    Field("<UseNaturalGradient>", true);
    // One token covers two values, so Field, which writes a token per value, does not fit.
    Token("<RankInOut>");
    WriteBasicType(os_, true, int32(20));
    WriteBasicType(os_, true, int32(80));
    Field("<Alpha>", 4.0f);
    Field("<NumSamplesHistory>", 2000.0f);
    Field("<UpdatePeriod>", int32(4));
    Token("</LinearComponent>");
  }
  // The input is spliced over the time offsets, so the matrix has in * offsets.size() columns.
  // With in = 8 and offsets {-3, 0} that is 16 columns and a deviation of 0.25.
  void Tdnn(const std::string &name, int32 in, int32 out, const std::vector<int32> &offsets,
            bool bias) {
    Name(name);
    Token("<TdnnComponent>");
    Field("<MaxChange>", 0.75f);
    Field("<LearningRate>", 0.001f);
    Token("<TimeOffsets>");
    WriteIntegerVector(os_, true, offsets);
    const int32 fan_in = in * static_cast<int32>(offsets.size());
    RandomMatrix("<LinearParams>", out, fan_in, 1.0f / std::sqrt(static_cast<float>(fan_in)));
    if (bias)
      RandomVector("<BiasParams>", out, 0.0f, 0.1f);
    else
      EmptyVector("<BiasParams>");
    // The flag for the bias also picks the constraint: the layer without bias gets -1, which in
    // Kaldi means orthonormal up to a free scale during training.
    Field("<OrthonormalConstraint>", bias ? 0.0f : -1.0f);
    Field("<UseNaturalGradient>", true);
    Field("<NumSamplesHistory>", 2000.0f);
    Token("<AlphaInOut>");
    WriteBasicType(os_, true, 4.0f);
    WriteBasicType(os_, true, 4.0f);
    Token("<RankInOut>");
    WriteBasicType(os_, true, int32(20));
    WriteBasicType(os_, true, int32(80));
    Token("</TdnnComponent>");
  }
  // The statistics are empty with zero counts, as for a component that has processed no data.
  void Relu(const std::string &name, int32 dim) {
    Name(name);
    Token("<RectifiedLinearComponent>");
    Field("<Dim>", dim);
    EmptyVector("<ValueAvg>");
    EmptyVector("<DerivAvg>");
    Field("<Count>", 0.0);
    EmptyVector("<OderivRms>");
    Field("<OderivCount>", 0.0);
    Field("<NumDimsSelfRepaired>", 0.0);
    Field("<NumDimsProcessed>", 0.0);
    Field("<SelfRepairScale>", 1e-05f);
    Token("</RectifiedLinearComponent>");
  }
  void BatchNorm(const std::string &name, int32 dim) {
    Name(name);
    Token("<BatchNormComponent>");
    Field("<Dim>", dim);
    Field("<BlockDim>", dim);
    Field("<Epsilon>", 0.001f);
    Field("<TargetRms>", 1.0f);
    Field("<TestMode>", false);
    // The count is above zero so that the mean and variance below stand as gathered statistics
    // when the network is put in test mode.
    Field("<Count>", 1000.0);
    RandomVector("<StatsMean>", dim, 0.5f, 0.5f);
    RandomVector("<StatsVar>", dim, 1.0f, 0.5f, true);
    Token("</BatchNormComponent>");
  }
  void Dropout(const std::string &name, int32 dim) {
    Name(name);
    Token("<GeneralDropoutComponent>");
    Field("<Dim>", dim);
    Field("<BlockDim>", dim);
    Field("<TimePeriod>", int32(0));
    // A proportion of 0 lets the data through unchanged.
    Field("<DropoutProportion>", 0.0f);
    // A bare flag: its presence is the setting, so no value follows.
    Token("<Continuous>");
    Token("</GeneralDropoutComponent>");
  }
  void NoOp(const std::string &name, int32 dim) {
    Name(name);
    Token("<NoOpComponent>");
    Field("<Dim>", dim);
    Field("<BackpropScale>", 1.0f);
    Token("</NoOpComponent>");
  }
  std::ostream &os() { return os_; }

 private:
  std::mt19937 random_;
  std::ostream &os_;
};

}  // namespace

void WriteRandomTdnnf(const RandomTdnnfConfig &config, uint32 seed, std::ostream &os) {
  const int32 h = config.hidden_dim, b = config.bottleneck_dim, p = config.prefinal_dim;
  // Three spliced frames plus the ivector: input 40 and ivector 100 give 220. This must match the
  // Append in the lda node below.
  const int32 lda_dim = 3 * config.input_dim + config.ivector_dim;
  std::vector<std::string> lines;
  if (config.ivector_dim > 0)
    lines.push_back("input-node name=ivector dim=" + std::to_string(config.ivector_dim));
  lines.push_back("input-node name=input dim=" + std::to_string(config.input_dim));
  lines.push_back(
      std::string("component-node name=lda component=lda input=Append(Offset(input, -1), input, "
                  "Offset(input, 1)") +
      (config.ivector_dim > 0 ? ", ReplaceIndex(ivector, t, 0))" : ")"));
  // Uses one name for both node and component, so a component written later under another name
  // would leave the node without its component.
  auto node = [&](const std::string &name, const std::string &input) {
    lines.push_back("component-node name=" + name + " component=" + name + " input=" + input);
  };
  node("tdnn1.affine", "lda");
  node("tdnn1.relu", "tdnn1.affine");
  node("tdnn1.batchnorm", "tdnn1.relu");
  node("tdnn1.dropout", "tdnn1.batchnorm");
  std::string previous = "tdnn1.dropout";
  for (size_t i = 0; i < config.strides.size(); i++) {
    // Numbering starts at 2 because tdnn1 is the first layer; three strides give tdnnf2 to tdnnf4.
    const std::string l = "tdnnf" + std::to_string(i + 2);
    node(l + ".linear", previous);
    node(l + ".affine", l + ".linear");
    node(l + ".relu", l + ".affine");
    node(l + ".batchnorm", l + ".relu");
    node(l + ".dropout", l + ".batchnorm");
    std::ostringstream sum;
    // Adds the scaled output of the previous layer to this one, which works because both have
    // dimension h. The first pass joins tdnn1.dropout and tdnnf2.dropout.
    sum << "Sum(Scale(" << config.bypass_scale << ", " << previous << "), " << l << ".dropout)";
    node(l + ".noop", sum.str());
    previous = l + ".noop";
  }
  node("prefinal-l", previous);
  node("prefinal-chain.affine", "prefinal-l");
  node("prefinal-chain.relu", "prefinal-chain.affine");
  node("prefinal-chain.batchnorm1", "prefinal-chain.relu");
  node("prefinal-chain.linear", "prefinal-chain.batchnorm1");
  node("prefinal-chain.batchnorm2", "prefinal-chain.linear");
  node("output.affine", "prefinal-chain.batchnorm2");
  lines.push_back("output-node name=output input=output.affine objective=linear");

  Writer w(seed, os);
  w.Token("<Nnet3>");
  os << '\n';
  for (const std::string &line : lines) os << line << '\n';
  // The blank line ends the text part; Kaldi stops reading node lines there.
  os << '\n';
  int32 num_components = 0;
  // Counts the lines that start with "component-node", leaving out input and output nodes. Two
  // strides give 12 + 6 * 2 = 24, the number of components written below.
  for (const std::string &line : lines) num_components += line.rfind("component-node", 0) == 0;
  w.Field("<NumComponents>", num_components);
  w.FixedAffine("lda", lda_dim, lda_dim);
  w.NaturalGradientAffine("tdnn1.affine", lda_dim, h);
  w.Relu("tdnn1.relu", h);
  w.BatchNorm("tdnn1.batchnorm", h);
  w.Dropout("tdnn1.dropout", h);
  for (size_t i = 0; i < config.strides.size(); i++) {
    const std::string l = "tdnnf" + std::to_string(i + 2);
    const int32 s = config.strides[i];
    // The linear part looks back by s and the affine part ahead by s, so a stride of 3 lets the
    // layer see t-3, t and t+3. Stride 0 needs its own case, since {-s, 0} would list offset 0
    // twice.
    w.Tdnn(l + ".linear", h, b, s == 0 ? std::vector<int32>{0} : std::vector<int32>{-s, 0}, false);
    w.Tdnn(l + ".affine", b, h, s == 0 ? std::vector<int32>{0} : std::vector<int32>{0, s}, true);
    w.Relu(l + ".relu", h);
    w.BatchNorm(l + ".batchnorm", h);
    w.Dropout(l + ".dropout", h);
    w.NoOp(l + ".noop", h);
  }
  // From here dimensions go h to p, back to h, to p again and then to num_pdfs, each input
  // matching the output before it.
  w.Linear("prefinal-l", h, p);
  w.NaturalGradientAffine("prefinal-chain.affine", p, h);
  w.Relu("prefinal-chain.relu", h);
  w.BatchNorm("prefinal-chain.batchnorm1", h);
  w.Linear("prefinal-chain.linear", h, p);
  w.BatchNorm("prefinal-chain.batchnorm2", p);
  w.NaturalGradientAffine("output.affine", p, config.num_pdfs);
  w.Token("</Nnet3>");
}

}  // namespace nnet3
}  // namespace kaldi
