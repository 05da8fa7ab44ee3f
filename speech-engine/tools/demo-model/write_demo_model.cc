/*
 * Builds the demo model from one spec and writes its parts under a root folder. WriteDemoModel
 * first makes the transition model and the tree, because the decoding graph needs both. The same
 * two objects are then saved, so the graph and the stored files share one source.
 */
#include "write_demo_model.h"

#include <fstream>

#include "demo_acoustic_model.h"
#include "demo_g2p_model.h"
#include "demo_graph.h"
#include "demo_language_models.h"
#include "demo_model_spec.h"
#include "model_file_output.h"
#include "model_writers.h"

namespace demo_model {

namespace {

// Puts the transition model and then the acoustic network into one stream. Kaldi readers take them
// in that order, so it must not change.
void WriteFinalMdl(const speech_model::SpeechModelSpec &spec,
                   const kaldi::TransitionModel &trans_model, const std::string &root) {
  std::string path = speech_model::PrepareModelPath(root, "export/final.mdl");
  std::ofstream os(path, std::ios::binary);
  // Writes Kaldi's binary marker, by which a reader tells binary from text; it has to precede the
  // models.
  kaldi::InitKaldiOutputStream(os, true);
  trans_model.Write(os, true);
  BuildDemoAcousticModel(spec).Write(os, true);
  if (!os) KALDI_ERR << "Could not write " << path;
}

// OpenFst reports a failed write by returning false, which is turned into a Kaldi error here.
void WriteFstFile(const fst::Fst<fst::StdArc> &graph, const std::string &root,
                  const std::string &relative) {
  std::string path = speech_model::PrepareModelPath(root, relative);
  if (!graph.Write(path)) KALDI_ERR << "Could not write " << path;
}

}  // namespace

void WriteDemoModel(const std::string &root) {
  const speech_model::SpeechModelSpec spec = MakeSpeechModelSpec();
  speech_model::WriteOptions options;
  options.root = root;
  const kaldi::TransitionModel trans_model = BuildDemoTransitionModel(spec);
  const std::unique_ptr<kaldi::ContextDependency> tree = BuildDemoTree(spec);

  speech_model::WriteNontermPhonesOffset(spec, options);
  speech_model::WriteLdaMatrix(spec, options);
  speech_model::WriteGlobalCmvnStats(spec, options);
  speech_model::WriteDiagUbm(spec, options);
  speech_model::WriteIvectorExtractor(spec, options);
  WriteFinalMdl(spec, trans_model, root);
  WriteFstFile(*BuildDecodingGraph(spec, trans_model, *tree), root, "export/graph/HCLG.fst");
  speech_model::WriteWords(spec, options);
  // Both language models go through the same builder and differ in their ARPA text and target
  // path.
  speech_model::WriteLibraryObject(BuildDemoConstArpa(spec, DecodingArpaText(spec)), root,
                                   "export/lang/const_arpa", true);
  speech_model::WriteLibraryObject(BuildDemoConstArpa(spec, FinalArpaText(spec)), root,
                                   "export/lang/final_const_arpa", true);
  WriteFstFile(BuildDemoG2pModel(), root, "g2p/model.fst");
  speech_model::WriteLibraryObject(*tree, root, "export/tree", true);
  // One id per line: ids 7 and 8 would give "7\n8\n", and no ids an empty text.
  std::string disambig;
  for (kaldi::int32 id : DisambiguationPhoneIds(spec)) disambig += std::to_string(id) + "\n";
  speech_model::WriteTextFile(root, "export/graph/phones/disambig.int", disambig);
  speech_model::WriteLexicon(spec, options);
  speech_model::WriteLeftContextPhones(spec, options);
  speech_model::WritePhones(spec, options);
}

}  // namespace demo_model
