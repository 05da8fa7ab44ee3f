/*
 * Builds a transition model from a text topology and the context tree, then writes it and the
 * acoustic model into one final.mdl stream. Pdf ids pass from the tree into the tuples, and the
 * resulting pdf count goes to BuildAcousticModel, so the transition model must be built first.
 */
#include <fstream>
#include <set>
#include <sstream>

#include "model_file_output.h"
#include "model_writers.h"

namespace speech_model {

kaldi::TransitionModel BuildTransitionModel(const SpeechModelSpec &spec) {
  std::ostringstream topology;
  topology << "<Topology>\n<TopologyEntry>\n<ForPhones>\n";
  for (kaldi::int32 p = 1; p <= spec.NumRealPhones(); p++) topology << p << " ";
  topology << "\n</ForPhones>\n<State> 0 <ForwardPdfClass> 0 <SelfLoopPdfClass> 1 "
              "<Transition> 0 0.5 <Transition> 1 0.5 </State>\n<State> 1 </State>\n"
              "</TopologyEntry>\n</Topology>\n";
  std::istringstream is(topology.str());
  kaldi::HmmTopology topo;
  topo.Read(is, false);

  std::unique_ptr<kaldi::ContextDependency> tree = BuildTree(spec);
  // The set merges left phones that lead to the same pdf pair: with one context group, a phone
  // other than AH yields a single tuple.
  std::set<kaldi::TransitionModel::Tuple> tuples;
  for (kaldi::int32 phone = 1; phone <= spec.NumRealPhones(); phone++) {
    // Left phone 0 stands for no phone before this one, as at the start of an utterance.
    for (kaldi::int32 left = 0; left <= spec.NumRealPhones(); left++) {
      kaldi::int32 forward, self_loop;
      if (!tree->Compute({left, phone}, 0, &forward) ||
          !tree->Compute({left, phone}, 1, &self_loop))
        KALDI_ERR << "The tree has no pdf for phone " << phone;
      tuples.insert(kaldi::TransitionModel::Tuple(phone, 0, forward, self_loop));
    }
  }
  return kaldi::TransitionModel(
      topo, std::vector<kaldi::TransitionModel::Tuple>(tuples.begin(), tuples.end()));
}

void WriteFinalMdl(const SpeechModelSpec &spec, const WriteOptions &options) {
  std::string path = PrepareModelPath(options.root, "export/final.mdl");
  std::ofstream os(path, std::ios::binary);
  // The stream header is written once, ahead of both models.
  kaldi::InitKaldiOutputStream(os, options.binary);
  kaldi::TransitionModel transition_model = BuildTransitionModel(spec);
  transition_model.Write(os, options.binary);
  BuildAcousticModel(spec, transition_model.NumPdfs()).Write(os, options.binary);
  if (!os) KALDI_ERR << "Could not write " << path;
}

}  // namespace speech_model
