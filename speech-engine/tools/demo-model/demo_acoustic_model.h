// The demo model's acoustic side: one pdf per base phone (silence and each
// tone), a left-biphone tree that ignores the left phone, a one-state HMM
// per phone, and a network whose weights are computed from the tones' mean
// MFCC templates: a Gaussian classifier with a shared diagonal covariance,
// written as one affine layer over frames t-1, t, t+1 (and the i-vector,
// with zero weights) followed by log-softmax.
#ifndef SPEECH_ENGINE_TOOLS_DEMO_MODEL_DEMO_ACOUSTIC_MODEL_H_
#define SPEECH_ENGINE_TOOLS_DEMO_MODEL_DEMO_ACOUSTIC_MODEL_H_

#include <memory>

#include "feat/feature-mfcc.h"
#include "hmm/transition-model.h"
#include "nnet3/am-nnet-simple.h"
#include "speech_model_spec.h"
#include "tree/context-dep.h"

namespace demo_model {

// The pdf of a real phone: 0 for silence, 1 + i for tone i.
kaldi::int32 PdfOfPhone(const speech_model::SpeechModelSpec &spec, kaldi::int32 phone);

std::unique_ptr<kaldi::ContextDependency> BuildDemoTree(const speech_model::SpeechModelSpec &spec);

kaldi::TransitionModel BuildDemoTransitionModel(const speech_model::SpeechModelSpec &spec);

// The engine's MFCC settings, with dither off.
kaldi::MfccOptions EngineMfccOptions();

// The classifier network with uniform priors. Raises a Kaldi error when the
// templates do not classify their own training frames cleanly.
kaldi::nnet3::AmNnetSimple BuildDemoAcousticModel(const speech_model::SpeechModelSpec &spec);

}  // namespace demo_model

#endif  // SPEECH_ENGINE_TOOLS_DEMO_MODEL_DEMO_ACOUSTIC_MODEL_H_
