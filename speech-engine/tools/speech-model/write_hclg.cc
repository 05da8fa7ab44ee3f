#include <fst/fstlib.h>

#include <string>
#include <unordered_map>

#include "model_file_output.h"
#include "model_writers.h"

namespace speech_model {

// A small word loop over transition ids: from the start state (also final)
// each word leaves on the forward transition of its first phone's first
// tuple, passes that tuple's self-loop, and returns on the next transition
// with no output.
void WriteHclg(const SpeechModelSpec &spec, const WriteOptions &options) {
  kaldi::TransitionModel model = BuildTransitionModel(spec);
  fst::StdVectorFst graph;
  fst::StdArc::StateId start = graph.AddState();
  graph.SetStart(start);
  graph.SetFinal(start, fst::TropicalWeight::One());
  kaldi::int32 num_states = model.NumTransitionStates();
  std::unordered_map<std::string, kaldi::int32> word_ids;
  for (size_t id = 0; id < spec.words.size(); id++)
    word_ids[spec.words[id]] = static_cast<kaldi::int32>(id);
  kaldi::int32 k = 0;
  for (const auto &entry : spec.lexicon) {
    const std::string &word = entry.first;
    auto found = word_ids.find(word);
    // Hint-only pronunciations have no word id.
    if (word == "!SIL" || word == "<UNK>" || found == word_ids.end()) continue;
    kaldi::int32 word_id = found->second;
    kaldi::int32 tstate = 1 + (k++ % num_states);
    kaldi::int32 self_loop = model.SelfLoopOf(tstate);
    kaldi::int32 forward =
        model.PairToTransitionId(tstate, self_loop == model.PairToTransitionId(tstate, 0) ? 1 : 0);
    fst::StdArc::StateId middle = graph.AddState();
    graph.AddArc(start, fst::StdArc(forward, word_id, fst::TropicalWeight(1.0f), middle));
    graph.AddArc(middle, fst::StdArc(self_loop, 0, fst::TropicalWeight(0.69f), middle));
    graph.AddArc(middle, fst::StdArc(forward, 0, fst::TropicalWeight(0.69f), start));
  }
  fst::ArcSort(&graph, fst::ILabelCompare<fst::StdArc>());
  std::string path = PrepareModelPath(options.root, "export/graph/HCLG.fst");
  if (!fst::ConstFst<fst::StdArc>(graph).Write(path)) KALDI_ERR << "Could not write " << path;
}

}  // namespace speech_model
