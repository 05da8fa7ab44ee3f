// Start-up checks that a pair's files agree with one another.
#ifndef CODE_ENGINE_MODEL_FILE_CHECKS_H_
#define CODE_ENGINE_MODEL_FILE_CHECKS_H_

#include <cstddef>
#include <string>

#include "common/options.h"
#include "token_id_converter.h"

namespace code_engine {

// Loads the vocabulary at `path` (read for both streams) whole and checks
// that its id table is as long as both sizes of "dim-vocabs" in
// `model_options` (read from `options_source`, which errors name), which
// the model's embeddings and output layer are checked against when it is
// built. Returns that length. Throws std::runtime_error
// "exposed_vocab.yml: ..." with the numbers, or the vocabulary's own error
// for a malformed file.
size_t CheckVocabularySize(const marian::Options& model_options, const std::string& options_source,
                           const std::string& path);

// Checks that the token list at `path`, as `converter` read it, exists and
// holds one token per vocabulary id from 2 on (line k is id k + 2). Throws
// std::runtime_error "tokens.txt: ..." with the numbers.
void CheckTokenList(const TokenIdConverter& converter, const std::string& path,
                    size_t vocabulary_size);

// Checks that the SentencePiece model at `path` exists, is not empty, loaded
// into `converter` and has one piece per vocabulary id. Throws
// std::runtime_error "vocab.spm: ..." with the numbers.
void CheckSentencePieceModel(const TokenIdConverter& converter, const std::string& path,
                             size_t vocabulary_size);

}  // namespace code_engine

#endif  // CODE_ENGINE_MODEL_FILE_CHECKS_H_
