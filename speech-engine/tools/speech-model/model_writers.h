// Writers of the tiny speech model directory, one per model file, each
// writing its file under the root in the library's real format. Random
// parameters come from fixed seeds, so the output is the same every run.
#ifndef SPEECH_ENGINE_TOOLS_SPEECH_MODEL_MODEL_WRITERS_H_
#define SPEECH_ENGINE_TOOLS_SPEECH_MODEL_MODEL_WRITERS_H_

#include <memory>
#include <string>

#include "hmm/transition-model.h"
#include "nnet3/am-nnet-simple.h"
#include "speech_model_spec.h"
#include "tree/context-dep.h"

namespace speech_model {

struct WriteOptions {
  std::string root;    // the model root; files go to root + "/export/..."
  bool binary = true;  // mode of the library objects that have both forms
};

// Writes every file below, in the engine's load order.
void WriteSpeechModel(const SpeechModelSpec &spec, const WriteOptions &options);

void WriteNontermPhonesOffset(const SpeechModelSpec &spec, const WriteOptions &options);
void WriteLdaMatrix(const SpeechModelSpec &spec, const WriteOptions &options);
// Always text, as the recipes write it.
void WriteGlobalCmvnStats(const SpeechModelSpec &spec, const WriteOptions &options);
void WriteDiagUbm(const SpeechModelSpec &spec, const WriteOptions &options);
void WriteIvectorExtractor(const SpeechModelSpec &spec, const WriteOptions &options);
// The transition model followed by the acoustic model.
void WriteFinalMdl(const SpeechModelSpec &spec, const WriteOptions &options);
void WriteHclg(const SpeechModelSpec &spec, const WriteOptions &options);
void WriteWords(const SpeechModelSpec &spec, const WriteOptions &options);
// Binary only (the format has no text form).
void WriteDecodingConstArpa(const SpeechModelSpec &spec, const WriteOptions &options);
void WriteFinalConstArpa(const SpeechModelSpec &spec, const WriteOptions &options);
void WriteTree(const SpeechModelSpec &spec, const WriteOptions &options);
void WriteDisambig(const SpeechModelSpec &spec, const WriteOptions &options);
void WriteLexicon(const SpeechModelSpec &spec, const WriteOptions &options);
void WriteLeftContextPhones(const SpeechModelSpec &spec, const WriteOptions &options);
void WritePhones(const SpeechModelSpec &spec, const WriteOptions &options);

// Left biphone tree (width 2, central position 1) with two pdf classes per
// phone (forward and self-loop) and left context (see
// `SpeechModelSpec::left_context_groups`).
std::unique_ptr<kaldi::ContextDependency> BuildTree(const SpeechModelSpec &spec);
// Chain topology for every real phone, with a tuple for every pdf pair the
// tree produces.
kaldi::TransitionModel BuildTransitionModel(const SpeechModelSpec &spec);
// A random-weight network of affine layers over MFCC frames t-1, t, t+1 and
// the i-vector, with one output per pdf.
kaldi::nnet3::AmNnetSimple BuildAcousticModel(const SpeechModelSpec &spec, kaldi::int32 num_pdfs);

}  // namespace speech_model

#endif  // SPEECH_ENGINE_TOOLS_SPEECH_MODEL_MODEL_WRITERS_H_
