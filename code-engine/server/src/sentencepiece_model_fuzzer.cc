// Fuzzes the SentencePiece model as the model loader reads it: the input is
// written as a pair's "vocab.spm", loaded by a converter in SentencePiece
// mode beside a token list of 18 tokens and checked as start-up checks it
// against a vocabulary of 20 ids; the converter then encodes a sentence (a
// model that did not load encodes nothing). A malformed input may only end
// in an exception.
#include <cstddef>
#include <cstdint>
#include <fstream>
#include <string>

#include "fuzz_scratch_folder.h"
#include "model_file_checks.h"
#include "token_id_converter.h"

namespace {

constexpr size_t kVocabularyIds = 20;
std::string* model_path = nullptr;
std::string* tokens_path = nullptr;

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  static orvane_fuzz::ScratchFolder folder(ORVANE_BINARY_DIR, "sentencepiece_model_fuzzer");
  model_path = new std::string(folder.path() + "/vocab.spm");
  tokens_path = new std::string(folder.path() + "/tokens.txt");
  std::ofstream tokens(*tokens_path);
  for (size_t id = 2; id < kVocabularyIds; ++id) tokens << "t" << id << "\n";
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::ofstream(*model_path, std::ios::binary | std::ios::trunc)
      << std::string(reinterpret_cast<const char*>(data), size);
  code_engine::TokenIdConverter converter(*tokens_path, *model_path);
  (void)converter.Encode(std::string("if x == y ( foo )"));
  try {
    code_engine::CheckSentencePieceModel(converter, *model_path, kVocabularyIds);
  } catch (const std::exception&) {
    // a refused model
  }
  return 0;
}
