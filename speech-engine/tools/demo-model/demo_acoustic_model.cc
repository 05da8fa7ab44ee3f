#include "demo_acoustic_model.h"

#include <algorithm>
#include <sstream>
#include <string>
#include <vector>

#include "decoder-ext/feat/online-feature.h"
#include "demo_model_spec.h"
#include "nnet3/nnet-simple-component.h"
#include "tone_audio.h"

namespace demo_model {

namespace {

// Recording conditions the templates are estimated over: (peak amplitude,
// noise standard deviation), covering the audio generator's range.
const double kConditions[][2] = {{2000, 10}, {5000, 60}, {8000, 30}, {20000, 100}};
const double kSegmentSeconds = 0.4;
// Frames at either end of a segment that are left out of the statistics.
const int kEdgeFrames = 3;
// Scale of the classifier: the median margin of the right class over the
// best wrong one on the training frames, in natural-log units. Low enough
// that replies hold a few alternatives, high enough that the language
// model's costs do not outweigh the tones.
const double kMedianMargin = 4.0;
// The smallest accepted share of training frames classified right.
const double kMinAccuracy = 0.99;
const double kVarianceFloor = 1e-3;

std::string BasePhone(const std::string &symbol) {
  for (const char *position : {"_B", "_E", "_I", "_S"})
    if (symbol.size() > 2 && symbol.compare(symbol.size() - 2, 2, position) == 0)
      return symbol.substr(0, symbol.size() - 2);
  return symbol;
}

// The base phone of each pdf.
std::vector<std::string> PdfPhones() {
  std::vector<std::string> phones = {kSilencePhone};
  for (const Tone &tone : Tones()) phones.push_back(tone.phone);
  return phones;
}

// MFCC frames of each condition's segment of the phone, edges left out.
std::vector<kaldi::Vector<double>> TrainingFrames(const std::string &phone, unsigned seed) {
  std::vector<kaldi::Vector<double>> frames;
  for (const auto &condition : kConditions) {
    ToneAudioOptions options;
    options.amplitude = condition[0];
    options.noise = condition[1];
    options.seed = seed++;
    std::vector<float> samples =
        ToFloat(SynthesizeTone(ToneFrequency(phone), kSegmentSeconds, options));
    kaldi::OnlineMfcc mfcc(EngineMfccOptions());
    mfcc.AcceptWaveform(kSampleRate, kaldi::SubVector<float>(samples.data(), samples.size()));
    mfcc.InputFinished();
    kaldi::Vector<float> frame(mfcc.Dim());
    for (kaldi::int32 t = kEdgeFrames; t + kEdgeFrames < mfcc.NumFramesReady(); t++) {
      mfcc.GetFrame(t, &frame);
      frames.emplace_back(frame);
    }
  }
  return frames;
}

// A Gaussian classifier over MFCC dimensions 1 and up (dimension 0 follows
// the loudness and is left out): score_c(x) = scale * (w_c . x + b_c).
struct Classifier {
  kaldi::Matrix<double> weights;  // pdfs x MFCC dimensions
  kaldi::Vector<double> bias;

  double Score(kaldi::int32 pdf, const kaldi::Vector<double> &x) const {
    return kaldi::VecVec(kaldi::SubVector<double>(weights, pdf), x) + bias(pdf);
  }
};

Classifier EstimateClassifier(const std::vector<std::vector<kaldi::Vector<double>>> &frames) {
  const kaldi::int32 num_pdfs = frames.size(), dim = frames[0][0].Dim();
  kaldi::Matrix<double> means(num_pdfs, dim);
  kaldi::Vector<double> variance(dim);
  double count = 0;
  for (kaldi::int32 c = 0; c < num_pdfs; c++) {
    for (const auto &x : frames[c]) means.Row(c).AddVec(1.0 / frames[c].size(), x);
    for (const auto &x : frames[c]) {
      kaldi::Vector<double> diff(x);
      diff.AddVec(-1.0, means.Row(c));
      variance.AddVec2(1.0, diff);
      count++;
    }
  }
  variance.Scale(1.0 / count);
  variance.ApplyFloor(kVarianceFloor);
  Classifier classifier;
  classifier.weights.Resize(num_pdfs, dim);
  classifier.bias.Resize(num_pdfs);
  for (kaldi::int32 c = 0; c < num_pdfs; c++) {
    for (kaldi::int32 d = 1; d < dim; d++) {
      classifier.weights(c, d) = means(c, d) / variance(d);
      classifier.bias(c) -= 0.5 * means(c, d) * means(c, d) / variance(d);
    }
  }
  // Scale the scores to the chosen median margin; check the accuracy.
  std::vector<double> margins;
  for (kaldi::int32 c = 0; c < num_pdfs; c++) {
    for (const auto &x : frames[c]) {
      double best_wrong = -1e300;
      for (kaldi::int32 other = 0; other < num_pdfs; other++)
        if (other != c) best_wrong = std::max(best_wrong, classifier.Score(other, x));
      margins.push_back(classifier.Score(c, x) - best_wrong);
    }
  }
  size_t right = std::count_if(margins.begin(), margins.end(), [](double m) { return m > 0; });
  if (right < kMinAccuracy * margins.size())
    KALDI_ERR << "The demo tones classify only " << right << " of " << margins.size()
              << " training frames right";
  std::nth_element(margins.begin(), margins.begin() + margins.size() / 2, margins.end());
  double scale = kMedianMargin / margins[margins.size() / 2];
  classifier.weights.Scale(scale);
  classifier.bias.Scale(scale);
  return classifier;
}

kaldi::nnet3::Component *LogSoftmax(kaldi::int32 dim) {
  std::istringstream is("<LogSoftmaxComponent> <Dim> " + std::to_string(dim) +
                        " </LogSoftmaxComponent> ");
  return kaldi::nnet3::Component::ReadNew(is, false);
}

}  // namespace

kaldi::int32 PdfOfPhone(const speech_model::SpeechModelSpec &spec, kaldi::int32 phone) {
  std::vector<std::string> pdf_phones = PdfPhones();
  auto it = std::find(pdf_phones.begin(), pdf_phones.end(), BasePhone(spec.phones.at(phone)));
  if (it == pdf_phones.end()) KALDI_ERR << "Phone " << phone << " has no pdf";
  return static_cast<kaldi::int32>(it - pdf_phones.begin());
}

std::unique_ptr<kaldi::ContextDependency> BuildDemoTree(const speech_model::SpeechModelSpec &spec) {
  std::vector<kaldi::EventMap *> by_phone(spec.NumRealPhones() + 1, nullptr);
  for (kaldi::int32 p = 1; p <= spec.NumRealPhones(); p++)
    by_phone[p] = new kaldi::ConstantEventMap(PdfOfPhone(spec, p));
  return std::make_unique<kaldi::ContextDependency>(2, 1, new kaldi::TableEventMap(1, by_phone));
}

kaldi::TransitionModel BuildDemoTransitionModel(const speech_model::SpeechModelSpec &spec) {
  std::ostringstream topology;
  topology << "<Topology>\n<TopologyEntry>\n<ForPhones>\n";
  for (kaldi::int32 p = 1; p <= spec.NumRealPhones(); p++) topology << p << " ";
  topology << "\n</ForPhones>\n<State> 0 <PdfClass> 0 <Transition> 0 0.75 <Transition> 1 0.25 "
              "</State>\n<State> 1 </State>\n</TopologyEntry>\n</Topology>\n";
  std::istringstream is(topology.str());
  kaldi::HmmTopology topo;
  topo.Read(is, false);
  std::vector<kaldi::TransitionModel::Tuple> tuples;
  for (kaldi::int32 p = 1; p <= spec.NumRealPhones(); p++)
    tuples.emplace_back(p, 0, PdfOfPhone(spec, p), PdfOfPhone(spec, p));
  return kaldi::TransitionModel(topo, tuples);
}

kaldi::MfccOptions EngineMfccOptions() {
  kaldi::MfccOptions options;
  options.mel_opts.num_bins = 40;
  options.mel_opts.low_freq = 20.0;
  options.mel_opts.high_freq = -400.0;
  options.num_ceps = 40;
  options.use_energy = false;
  options.frame_opts.dither = 0.0;
  return options;
}

kaldi::nnet3::AmNnetSimple BuildDemoAcousticModel(const speech_model::SpeechModelSpec &spec) {
  std::vector<std::string> pdf_phones = PdfPhones();
  std::vector<std::vector<kaldi::Vector<double>>> frames;
  for (size_t c = 0; c < pdf_phones.size(); c++)
    frames.push_back(TrainingFrames(pdf_phones[c], 1000 + 10 * c));
  Classifier classifier = EstimateClassifier(frames);

  const kaldi::int32 num_pdfs = pdf_phones.size(), dim = spec.mfcc_dim;
  // Input: frames t-1, t, t+1 (each with a third of the weight), then the
  // i-vector, which the classifier does not use.
  kaldi::Matrix<kaldi::BaseFloat> linear(num_pdfs, 3 * dim + spec.ivector_dim);
  for (kaldi::int32 c = 0; c < num_pdfs; c++)
    for (kaldi::int32 offset = 0; offset < 3; offset++)
      for (kaldi::int32 d = 0; d < dim; d++)
        linear(c, offset * dim + d) = classifier.weights(c, d) / 3.0;
  kaldi::Vector<kaldi::BaseFloat> bias(classifier.bias);

  kaldi::nnet3::Nnet nnet;
  nnet.AddComponent("affine", new kaldi::nnet3::AffineComponent(linear, bias, 0.001));
  nnet.AddComponent("log_softmax", LogSoftmax(num_pdfs));
  const std::string affine_node =
      "component-node name=affine component=affine input=Append(Offset(input, -1), input, "
      "Offset(input, 1), ReplaceIndex(ivector, t, 0))";
  nnet.ReadConfig({"input-node name=input dim=" + std::to_string(dim),
                   "input-node name=ivector dim=" + std::to_string(spec.ivector_dim), affine_node,
                   "component-node name=log_softmax component=log_softmax input=affine",
                   "output-node name=output input=log_softmax objective=linear"});
  kaldi::nnet3::AmNnetSimple am_nnet(nnet);
  kaldi::Vector<kaldi::BaseFloat> priors(num_pdfs);
  priors.Set(1.0 / num_pdfs);
  am_nnet.SetPriors(priors);
  return am_nnet;
}

}  // namespace demo_model
