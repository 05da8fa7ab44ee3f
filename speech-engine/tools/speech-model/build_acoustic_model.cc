/*
 * Builds a random-weight nnet3 network as a plain chain of affine layers, ending in one output per
 * pdf. Each pass of the layer loop adds a component and a config line that names the previous node
 * as its input; the lines are read together at the end, when the components they refer to exist.
 */
#include <cmath>
#include <sstream>
#include <string>
#include <vector>

#include "model_file_output.h"
#include "model_writers.h"
#include "nnet3/nnet-simple-component.h"

namespace speech_model {

namespace {

kaldi::nnet3::AffineComponent *RandomAffine(unsigned seed, kaldi::int32 input_dim,
                                            kaldi::int32 output_dim) {
  kaldi::Matrix<double> linear(output_dim, input_dim), bias(1, output_dim);
  // Deviation 1/sqrt(input_dim) keeps the output scale from growing with the layer's width. The
  // bias uses seed + 1, so callers must space their seeds by two.
  FillGaussian(seed, 1.0 / std::sqrt(static_cast<double>(input_dim)), &linear);
  FillGaussian(seed + 1, 0.1, &bias);
  return new kaldi::nnet3::AffineComponent(kaldi::Matrix<kaldi::BaseFloat>(linear),
                                           kaldi::Vector<kaldi::BaseFloat>(bias.Row(0)), 0.001);
}

}  // namespace

kaldi::nnet3::AmNnetSimple BuildAcousticModel(const SpeechModelSpec &spec, kaldi::int32 num_pdfs) {
  kaldi::nnet3::Nnet nnet;
  std::vector<std::string> config = {
      "input-node name=input dim=" + std::to_string(spec.mfcc_dim),
      "input-node name=ivector dim=" + std::to_string(spec.ivector_dim)};
  std::string previous =
      "Append(Offset(input, -1), input, Offset(input, 1), ReplaceIndex(ivector, t, 0))";
  // Must equal the width of the Append above: three spliced frames plus one i-vector, so 40 and
  // 100 would give 220.
  kaldi::int32 previous_dim = 3 * spec.mfcc_dim + spec.ivector_dim;
  // The bound is inclusive because the last pass adds the output layer: 5 hidden layers make
  // hidden1 to hidden5 with seeds from 300 to 309, then final with 310 and 311.
  for (kaldi::int32 layer = 0; layer <= spec.nnet_num_hidden_layers; layer++) {
    bool last = (layer == spec.nnet_num_hidden_layers);
    std::string name = last ? "final" : "hidden" + std::to_string(layer + 1);
    kaldi::int32 dim = last ? num_pdfs : spec.nnet_hidden_dim;
    nnet.AddComponent(name, RandomAffine(300 + 2 * layer, previous_dim, dim));
    std::ostringstream node;
    node << "component-node name=" << name << " component=" << name << " input=" << previous;
    config.push_back(node.str());
    previous = name;
    previous_dim = dim;
  }
  config.push_back("output-node name=output input=final objective=linear");
  nnet.ReadConfig(config);
  return kaldi::nnet3::AmNnetSimple(nnet);
}

}  // namespace speech_model
