/*
 * Writes a rescoring model directory and reads it back with Marian's own loaders and
 * SentencePiece, checking that the archive, the options and the vocabularies agree.
 */
#include "marian_model_writer.h"

#include <sentencepiece_processor.h>

#include <fstream>

#include <gtest/gtest.h>

#include "common/io.h"
#include "data/vocab.h"

namespace code_engine_testing {
namespace {

TEST(MarianModelWriterTest, WritesALoadableDirectoryWithMatchingVocabularies) {
  std::string dir = testing::TempDir() + "written-model";
  ModelSpec spec;
  spec.vocab = 12;
  spec.rescoring = true;
  WriteModelDirectory(dir, spec);

  auto items = marian::io::loadItems(dir + "/model.npz");
  EXPECT_EQ(items.back().name, "special:model.yml");
  EXPECT_EQ(items.back().bytes.back(), '\0');
  // Stops before the last item, the special array; strict comparison also rules out duplicate
  // names.
  for (size_t i = 1; i + 1 < items.size(); ++i) EXPECT_LT(items[i - 1].name, items[i].name);
  YAML::Node config;
  marian::io::getYamlFromModel(config, "special:model.yml", dir + "/model.npz");
  EXPECT_EQ(config["dim-emb"].as<int>(), spec.dimEmb);
  // Fails if the empty option was written as a YAML null.
  EXPECT_EQ(config["transformer-preprocess"].as<std::string>(), "");

  auto vocab = marian::New<marian::Vocab>(marian::New<marian::Options>(), 0);
  EXPECT_EQ(vocab->load(dir + "/exposed_vocab.yml"), 12u);
  sentencepiece::SentencePieceProcessor pieces;
  ASSERT_TRUE(pieces.Load(dir + "/vocab.spm").ok());
  EXPECT_EQ(pieces.GetPieceSize(), 12);
  std::vector<int> ids;
  // The double space must not yield an extra piece, and the word outside the vocabulary must map
  // to "<unk>", id 1.
  ASSERT_TRUE(pieces.Encode("t2 t11  t5 nope", &ids).ok());
  EXPECT_EQ(ids, (std::vector<int>{2, 11, 5, 1}));
  EXPECT_EQ(pieces.eos_id(), 0);

  std::ifstream tokens(dir + "/tokens.txt");
  std::string first;
  std::getline(tokens, first);
  EXPECT_EQ(first, "t2");
}

}  // namespace
}  // namespace code_engine_testing
