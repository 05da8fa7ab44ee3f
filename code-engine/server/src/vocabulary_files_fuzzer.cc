// Fuzzes a pair's vocabulary files: the input is written as both its
// "exposed_vocab.yml" and its "tokens.txt". The vocabulary is checked as
// start-up checks it against a model of 40 ids, then loaded with that limit
// to encode and decode a sentence; the token list is read by a converter,
// checked against 40 ids and used to encode and decode. A malformed input
// may only end in an exception.
#include <cstddef>
#include <cstdint>
#include <fstream>
#include <string>

#include "data/vocab.h"
#include "fuzz_scratch_folder.h"
#include "model_file_checks.h"
#include "token_id_converter.h"

namespace {

constexpr size_t kModelIds = 40;
std::string* vocabulary_path = nullptr;
std::string* tokens_path = nullptr;
marian::Ptr<marian::Options> model_options;

void UseVocabulary() {
  try {
    (void)code_engine::CheckVocabularySize(*model_options, "config.yml", *vocabulary_path);
  } catch (const std::exception&) {
    // a refused vocabulary; loading it with a limit still must not crash
  }
  marian::Vocab vocabulary(model_options, 0);
  vocabulary.load(*vocabulary_path, kModelIds);
  marian::Words words = vocabulary.encode("2 3 x </s> 17", true);
  (void)vocabulary.decode(words);
}

void UseTokenList() {
  code_engine::TokenIdConverter converter(*tokens_path);
  (void)converter.Decode(converter.Encode(std::string("if x == y")));
  (void)converter.Decode(" 2 3 39 40 0");
  code_engine::CheckTokenList(converter, *tokens_path, kModelIds);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  static orvane_fuzz::ScratchFolder folder(ORVANE_BINARY_DIR, "vocabulary_files_fuzzer");
  vocabulary_path = new std::string(folder.path() + "/exposed_vocab.yml");
  tokens_path = new std::string(folder.path() + "/tokens.txt");
  model_options = marian::New<marian::Options>();
  model_options->parse("dim-vocabs: [40, 40]\n");
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string bytes(reinterpret_cast<const char*>(data), size);
  std::ofstream(*vocabulary_path, std::ios::binary | std::ios::trunc) << bytes;
  std::ofstream(*tokens_path, std::ios::binary | std::ios::trunc) << bytes;
  for (void (*use)() : {UseVocabulary, UseTokenList}) {
    try {
      use();
    } catch (const std::exception&) {
      // a refused input
    }
  }
  return 0;
}
