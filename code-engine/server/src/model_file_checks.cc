/*
 * Compares the sizes of a pair's files with one another and throws at the first mismatch. The
 * vocabulary's size is settled first, against the model's dimensions, and the caller passes it on
 * to the checks of the token list and the SentencePiece model. Those two work on a converter that
 * has already read the files, and look at the file itself only to tell a missing or empty one from
 * one with wrong content.
 */
#include "model_file_checks.h"

#include <sys/stat.h>

#include <stdexcept>
#include <vector>

#include "data/vocab.h"

namespace code_engine {
namespace {

// Without a slash, rfind gives npos and npos + 1 wraps to 0, so the whole path is returned.
std::string FileName(const std::string& path) { return path.substr(path.rfind('/') + 1); }

// The size of the regular file at `path`; throws naming it when there is none.
size_t RegularFileSize(const std::string& path) {
  struct stat info {};
  // stat follows links, so a link to a regular file passes, while a directory counts as missing.
  if (stat(path.c_str(), &info) != 0 || !S_ISREG(info.st_mode))
    throw std::runtime_error(FileName(path) + ": the file is missing");
  return static_cast<size_t>(info.st_size);
}

}  // namespace

size_t CheckVocabularySize(const marian::Options& model_options, const std::string& options_source,
                           const std::string& path) {
  auto options = marian::New<marian::Options>(model_options);
  marian::Vocab vocabulary(options, 0);
  vocabulary.load(path);
  const size_t size = vocabulary.size();
  const auto dimensions = model_options.get<std::vector<int>>("dim-vocabs");
  for (size_t stream = 0; stream < 2 && stream < dimensions.size(); ++stream) {
    // The sign is tested before the cast, which would turn -1 into a huge size.
    if (dimensions[stream] < 0 || static_cast<size_t>(dimensions[stream]) != size)
      throw std::runtime_error(FileName(path) + ": the vocabulary has " + std::to_string(size) +
                               " ids, but the model's " + (stream == 0 ? "source" : "target") +
                               " side has " + std::to_string(dimensions[stream]) +
                               " (dim-vocabs of " + options_source + ")");
  }
  return size;
}

void CheckTokenList(const TokenIdConverter& converter, const std::string& path,
                    size_t vocabulary_size) {
  (void)RegularFileSize(path);
  // Ids 0 and 1 have no line in the list: 100 ids need 98 tokens. The guard keeps the unsigned
  // subtraction from wrapping for sizes 0 and 1.
  const size_t expected = vocabulary_size > 2 ? vocabulary_size - 2 : 0;
  if (converter.TokenCount() != expected)
    throw std::runtime_error(FileName(path) + ": the file has " +
                             std::to_string(converter.TokenCount()) + " tokens, but the " +
                             std::to_string(vocabulary_size) + " ids of the vocabulary need " +
                             std::to_string(expected) + " (ids 2 and up)");
}

void CheckSentencePieceModel(const TokenIdConverter& converter, const std::string& path,
                             size_t vocabulary_size) {
  if (RegularFileSize(path) == 0) throw std::runtime_error(FileName(path) + ": the file is empty");
  if (converter.PieceCount() == 0)
    throw std::runtime_error(FileName(path) + ": the file does not load as a SentencePiece model");
  if (converter.PieceCount() != vocabulary_size)
    throw std::runtime_error(
        FileName(path) + ": the model has " + std::to_string(converter.PieceCount()) +
        " pieces, but the vocabulary " + std::to_string(vocabulary_size) + " ids");
}

}  // namespace code_engine
