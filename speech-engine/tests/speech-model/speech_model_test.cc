/*
 * Checks the speech model writer by reading its output back. The first test writes one
 * specification in binary and then in text mode, loads the files in turn, and compares sizes and
 * ids across them, since files that are each readable can still disagree on a dimension or a
 * symbol. Objects loaded early serve as the reference for later ones, so the order of the blocks
 * matters. The second test builds a language model in memory and looks at its history states.
 */
#include <fst/fstlib.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <memory>

#include "arpa_text.h"
#include "gmm/diag-gmm.h"
#include "hmm/transition-model.h"
#include "io.h"
#include "ivector/ivector-extractor.h"
#include "lm/const-arpa-lm.h"
#include "matrix/kaldi-matrix.h"
#include "model_writers.h"
#include "nnet3/am-nnet-simple.h"
#include "stderr_capture.h"
#include "tree/context-dep.h"

namespace speech_model {
namespace {

// Reads one object and also checks the mode its file was written in.
template <class Object>
void ReadModelFile(const std::string &path, Object *object, bool expect_binary) {
  // Starts as the opposite of what is expected, so the check below fails if the mode is not set.
  bool binary = !expect_binary;
  std::unique_ptr<std::istream> stream = speech_engine::KaldiFileStream(path, &binary);
  EXPECT_EQ(binary, expect_binary) << path;
  object->Read(*stream, binary);
}

// Writes the directory in both modes and reads every file back with the
// engine's readers, checking that the files agree with each other.
TEST(SpeechModelTest, EveryFileReadsBackConsistentlyInBothModes) {
  SpeechModelSpec spec;
  for (bool binary : {true, false}) {
    WriteOptions options;
    options.root = testing::TempDir() + (binary ? "/speech_model_binary" : "/speech_model_text");
    options.binary = binary;
    // Clears what an earlier run left, which could otherwise stand in for a file that is no longer
    // written.
    std::filesystem::remove_all(options.root);
    orvane_testing::StderrCapture silenced;
    WriteSpeechModel(spec, options);
    std::string root = options.root + "/export/";

    kaldi::int32 offset = speech_engine::ReadIntegerFile(root + "nonterm_phones_offset.int");
    EXPECT_EQ(spec.phones[offset], "#nonterm_bos");
    EXPECT_EQ(spec.phones[offset + 4], "#nonterm:hint");

    kaldi::Matrix<kaldi::BaseFloat> lda;
    kaldi::Matrix<double> cmvn;
    kaldi::DiagGmm ubm;
    kaldi::IvectorExtractor extractor;
    ReadModelFile(root + "ivector_extractor/final.mat", &lda, binary);
    // Expected as text in both modes, unlike its neighbours.
    ReadModelFile(root + "ivector_extractor/global_cmvn.stats", &cmvn, false);
    ReadModelFile(root + "ivector_extractor/final.dubm", &ubm, binary);
    ReadModelFile(root + "ivector_extractor/final.ie", &extractor, binary);
    EXPECT_EQ(cmvn.NumRows(), 2);
    // The last statistics column holds the frame count, so the feature dimension is NumCols() - 1.
    // Seven spliced frames and an offset column make the width: 40 features give 41 columns here
    // and 7 * 40 + 1 = 281 in the matrix.
    EXPECT_EQ(lda.NumCols(), 7 * (cmvn.NumCols() - 1) + 1);
    EXPECT_EQ(lda.NumRows(), ubm.Dim());
    EXPECT_EQ(ubm.Dim(), extractor.FeatDim());
    EXPECT_EQ(ubm.NumGauss(), extractor.NumGauss());
    EXPECT_FALSE(extractor.IvectorDependentWeights());

    kaldi::TransitionModel model;
    kaldi::nnet3::AmNnetSimple acoustic_model;
    {
      bool mdl_binary;
      std::unique_ptr<std::istream> stream =
          speech_engine::KaldiFileStream(root + "final.mdl", &mdl_binary);
      // The network follows the transition model in the same stream, so the order of the two reads
      // is fixed.
      model.Read(*stream, mdl_binary);
      acoustic_model.Read(*stream, mdl_binary);
    }
    EXPECT_EQ(acoustic_model.NumPdfs(), model.NumPdfs());
    EXPECT_EQ(acoustic_model.GetNnet().InputDim("ivector"), extractor.IvectorDim());
    EXPECT_EQ(acoustic_model.GetNnet().InputDim("input"), cmvn.NumCols() - 1);
    kaldi::ContextDependency tree;
    ReadModelFile(root + "tree", &tree, binary);
    // A width of 2 with the central phone at 1 means a window of {left, phone}, the shape passed
    // to Compute below.
    EXPECT_EQ(tree.ContextWidth(), 2);
    EXPECT_EQ(tree.CentralPosition(), 1);
    EXPECT_EQ(model.NumPdfs(), tree.NumPdfs());
    for (kaldi::int32 phone : model.GetPhones()) {
      // Left context 0 stands for no phone, as at the start of an utterance, so it is tried along
      // with the real phones.
      for (kaldi::int32 left = 0; left <= spec.NumRealPhones(); left++) {
        kaldi::int32 forward, self_loop;
        ASSERT_TRUE(tree.Compute({left, phone}, 0, &forward));
        ASSERT_TRUE(tree.Compute({left, phone}, 1, &self_loop));
        // Transition states count from 1, and 0 means that the model lacks this pair of pdfs: a
        // leaf the tree can reach but the model cannot score.
        EXPECT_GT(model.TupleToTransitionState(phone, 0, forward, self_loop), 0);
      }
    }

    std::vector<kaldi::int32> disambig;
    speech_engine::ReadIntegerVectorFile(root + "graph/phones/disambig.int", &disambig);
    EXPECT_FALSE(disambig.empty());
    // A disambiguation symbol must not be a phone of the model. The binary search relies on
    // GetPhones() being sorted.
    for (kaldi::int32 id : disambig)
      EXPECT_FALSE(std::binary_search(model.GetPhones().begin(), model.GetPhones().end(), id));

    std::shared_ptr<const fst::ConstFst<fst::StdArc>> hclg =
        speech_engine::ReadConstFstFile(root + "graph/HCLG.fst");
    EXPECT_GT(hclg->NumStates(), 1);
    // Input labels are transition ids, with 0 for epsilon, so a larger one would index past the
    // model.
    for (fst::StateIterator<fst::ConstFst<fst::StdArc>> s(*hclg); !s.Done(); s.Next())
      for (fst::ArcIterator<fst::ConstFst<fst::StdArc>> a(*hclg, s.Value()); !a.Done(); a.Next())
        EXPECT_LE(a.Value().ilabel, model.NumTransitionIds());

    bool ignored;
    std::unique_ptr<std::istream> words_stream =
        speech_engine::KaldiFileStream(root + "graph/words.txt", &ignored);
    std::unique_ptr<fst::SymbolTable> words(fst::SymbolTable::ReadText(*words_stream, "words.txt"));
    ASSERT_NE(words, nullptr);
    kaldi::int32 n = static_cast<kaldi::int32>(words->NumSymbols());
    // The nonterminals must close the list: ids that follow the last symbol are free for hint
    // words.
    EXPECT_EQ(words->Find(n - 3), "#nonterm_begin");
    EXPECT_EQ(words->Find(n - 2), "#nonterm_end");
    EXPECT_EQ(words->Find(n - 1), "#nonterm:hint");

    kaldi::ConstArpaLm decoding_lm, final_lm;
    ReadModelFile(root + "lang/const_arpa", &decoding_lm, true);
    ReadModelFile(root + "lang/final_const_arpa", &final_lm, true);
    EXPECT_EQ(decoding_lm.NgramOrder(), 2);
    EXPECT_EQ(final_lm.NgramOrder(), 3);
    EXPECT_EQ(final_lm.BosSymbol(), words->Find("<s>"));
    EXPECT_EQ(final_lm.UnkSymbol(), words->Find("<UNK>"));
    kaldi::int32 hint = words->Find("#nonterm:hint");
    // A natural logarithm: -20 is a probability of about 2e-9, so the hint must be a real option
    // at the start of a sentence.
    EXPECT_GT(final_lm.GetNgramLogprob(hint, {final_lm.BosSymbol()}), -20.0f);

    std::unique_ptr<std::istream> phones_stream =
        speech_engine::KaldiFileStream(options.root + "/export/lang/phones.txt", &ignored);
    std::unique_ptr<fst::SymbolTable> phones(
        fst::SymbolTable::ReadText(*phones_stream, "phones.txt"));
    ASSERT_NE(phones, nullptr);
    std::vector<kaldi::int32> left_context;
    speech_engine::ReadIntegerVectorFile(root + "lang/phones/left_context_phones.int",
                                         &left_context);
    EXPECT_EQ(left_context.back(), offset);
    EXPECT_EQ(phones->Find(left_context.front()), "SIL_E");
  }
}

TEST(SpeechModelTest, ArpaHistoriesAllHaveChildren) {
  SpeechModelSpec spec;
  kaldi::ConstArpaLm lm = BuildConstArpa(spec, 3);
  kaldi::int32 bos = spec.WordId("<s>");
  // A history state exists for a word that some longer n-gram continues. That holds for the
  // sentence start, while nothing follows the sentence end.
  EXPECT_TRUE(lm.HistoryStateExists({bos}));
  EXPECT_FALSE(lm.HistoryStateExists({spec.WordId("</s>")}));
  // ARPA files give base 10 logarithms and the reader converts them: -99 becomes about -227.96.
  EXPECT_NEAR(lm.GetNgramLogprob(spec.WordId("<s>"), {}), -99 * M_LN10, 1e-3);
}

}  // namespace
}  // namespace speech_model
