/*
 * Builds a small nnet3 acoustic model from seeded random weights, with no training. Two affine
 * layers map spliced features and an i-vector to one raw score per pdf, without a nonlinearity or
 * softmax between or after them.
 */
#include <cmath>
#include <string>

#include "model_file_output.h"
#include "model_writers.h"
#include "nnet3/nnet-simple-component.h"

namespace speech_model {

namespace {

// Uses both `seed` and `seed + 1`, so callers space their seeds by two (300, 302). The network
// takes ownership of the returned component.
kaldi::nnet3::AffineComponent *RandomAffine(unsigned seed, kaldi::int32 input_dim,
                                            kaldi::int32 output_dim) {
  kaldi::Matrix<double> linear(output_dim, input_dim), bias(1, output_dim);
  FillGaussian(seed, 1.0 / std::sqrt(static_cast<double>(input_dim)), &linear);
  FillGaussian(seed + 1, 0.1, &bias);
  return new kaldi::nnet3::AffineComponent(kaldi::Matrix<kaldi::BaseFloat>(linear),
                                           kaldi::Vector<kaldi::BaseFloat>(bias.Row(0)), 0.001);
}

}  // namespace

kaldi::nnet3::AmNnetSimple BuildAcousticModel(const SpeechModelSpec &spec, kaldi::int32 num_pdfs) {
  const kaldi::int32 hidden_dim = 32;
  kaldi::nnet3::Nnet nnet;
  // The input size must equal the Append below: three frames (t-1, t, t+1) plus one i-vector, read
  // at t = 0 for every frame. Components are added before ReadConfig because its component-node
  // lines look them up by name.
  nnet.AddComponent("hidden", RandomAffine(300, 3 * spec.mfcc_dim + spec.ivector_dim, hidden_dim));
  nnet.AddComponent("final", RandomAffine(302, hidden_dim, num_pdfs));
  nnet.ReadConfig({
      "input-node name=input dim=" + std::to_string(spec.mfcc_dim),
      "input-node name=ivector dim=" + std::to_string(spec.ivector_dim),
      "component-node name=hidden component=hidden input=Append(Offset(input, -1), input, "
      "Offset(input, 1), ReplaceIndex(ivector, t, 0))",
      "component-node name=final component=final input=hidden",
      "output-node name=output input=final objective=linear",
  });
  return kaldi::nnet3::AmNnetSimple(nnet);
}

}  // namespace speech_model
