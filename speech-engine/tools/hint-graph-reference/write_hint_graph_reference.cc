// write-hint-graph-reference TOY_MODEL_DIR G2P_MODEL OUT_DIR
// Compiles the hint words "ab" and "c" against the toy model of the hint
// graph tests (TOY_MODEL_DIR: final.mdl, tree, lexicon.txt, phones.txt,
// left_context_phones.int) and writes the text of every FST on the way into
// OUT_DIR: lexicon.txt, grammar.txt, one <step>.txt per compilation step,
// and context_ilabels.txt. These are the reference texts of the compiler's
// golden test.

#include <cstdio>
#include <exception>
#include <fstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "compilation_steps.h"
#include "compile_graph.h"
#include "context_ilabels_text.h"
#include "fstext/fst-test-utils.h"

namespace {

// The toy model's disambiguation phones #0-#2, its nonterminal phone offset,
// and the hint word labels and cost that the tests use with it.
const std::vector<kaldi::int32> kDisambiguationPhones{5, 6, 7};
constexpr kaldi::int32 kNontermPhonesOffset = 8;
constexpr kaldi::int32 kFirstHintWordId = 10;
constexpr float kHintCost = 6.9f;

// Reads a library object from one of the toy model's text files.
template <class Object>
void ReadTextFile(const std::string &path, Object *object) {
  std::ifstream file(path);
  if (!file) throw std::runtime_error("cannot read " + path);
  object->Read(file, false);
}

void WriteText(const std::string &path, const std::string &text) {
  std::ofstream file(path);
  file << text;
  if (!file) throw std::runtime_error("cannot write " + path);
}

void WriteReference(const std::string &toy_dir, const std::string &g2p_model,
                    const std::string &out_dir) {
  speech_engine::PhonemeConverter converter(g2p_model);
  kaldi::TransitionModel trans_model;
  ReadTextFile(toy_dir + "/final.mdl", &trans_model);
  kaldi::ContextDependency context_dependency;
  ReadTextFile(toy_dir + "/tree", &context_dependency);
  speech_engine::HintGraphCreator creator(
      converter, trans_model, context_dependency, kDisambiguationPhones, kFirstHintWordId,
      kHintCost, kNontermPhonesOffset, toy_dir + "/lexicon.txt", toy_dir + "/phones.txt",
      toy_dir + "/left_context_phones.int");

  fst::VectorFst<fst::StdArc> L, G;
  if (!creator.MakeLexiconAndGrammar({"ab", "c"}, &L, &G))
    throw std::runtime_error("the toy model has no pronunciation of the hint words");
  WriteText(out_dir + "/lexicon.txt", fst::FstToText(L));
  WriteText(out_dir + "/grammar.txt", fst::FstToText(G));
  const speech_engine::CompilationSteps run = speech_engine::RunCompilationSteps(
      trans_model, context_dependency, L, G, kDisambiguationPhones, kNontermPhonesOffset);
  for (const speech_engine::CompilationStep &step : run.steps)
    WriteText(out_dir + "/" + step.name + ".txt", fst::FstToText(step.result));
  WriteText(out_dir + "/context_ilabels.txt",
            speech_engine::ContextIlabelsToText(run.context_ilabels));
}

}  // namespace

int main(int argc, char **argv) {
  if (argc != 4) {
    std::fprintf(stderr, "usage: write-hint-graph-reference TOY_MODEL_DIR G2P_MODEL OUT_DIR\n");
    return 2;
  }
  try {
    WriteReference(argv[1], argv[2], argv[3]);
  } catch (const std::exception &e) {
    std::fprintf(stderr, "write-hint-graph-reference: %s\n", e.what());
    return 1;
  }
  return 0;
}
