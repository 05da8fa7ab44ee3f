/*
 * Converts text to decimal ids and back through two string maps filled from the token list at
 * construction. When a SentencePiece model is supplied it takes over encoding, while decoding
 * stays with the list. Map-mode encoding and decoding cut their input with the same helper, so an
 * empty piece is looked up like any other.
 */
#include "token_id_converter.h"

#include <sentencepiece_processor.h>

#include <exception>
#include <utility>

#include "file_stream.h"

namespace code_engine {
namespace {

// Splits at every space, keeping empty pieces: n spaces give n + 1 pieces.
std::vector<std::string> SplitAtSpaces(const std::string& text) {
  // "a  b" gives "a", "" and "b"; an empty text gives one empty piece, so the result is never
  // empty.
  std::vector<std::string> pieces;
  std::string::size_type start = 0;
  for (;;) {
    std::string::size_type space = text.find(' ', start);
    if (space == std::string::npos) {
      pieces.push_back(text.substr(start));
      return pieces;
    }
    pieces.push_back(text.substr(start, space - start));
    start = space + 1;
  }
}

}  // namespace

TokenIdConverter::TokenIdConverter(const std::string& tokens_path) : use_sentencepiece_(false) {
  LoadTokenMaps(tokens_path);
}

SentencePieceModel::SentencePieceModel(const std::string& path)
    : processor(std::make_unique<sentencepiece::SentencePieceProcessor>()) {
  const std::string bytes = FileStream(path)->str();
  // The library throws for some malformed models (an empty piece) rather
  // than returning an error; a fresh processor then stands in for the
  // half-loaded one.
  try {
    // If this throws, the assignment does not happen and `loaded` keeps its initial false.
    loaded = processor->LoadFromSerializedProto(bytes).ok();
  } catch (const std::exception&) {
    processor = std::make_unique<sentencepiece::SentencePieceProcessor>();
  }
}

// Defined here because the header only forward-declares the processor, and deleting it through
// unique_ptr needs the complete type.
SentencePieceModel::~SentencePieceModel() = default;

TokenIdConverter::TokenIdConverter(const std::string& tokens_path,
                                   const std::string& sentencepiece_path)
    : TokenIdConverter(tokens_path, std::make_shared<SentencePieceModel>(sentencepiece_path)) {}

TokenIdConverter::TokenIdConverter(const std::string& tokens_path,
                                   std::shared_ptr<const SentencePieceModel> sentencepiece)
    : use_sentencepiece_(true), sentencepiece_(std::move(sentencepiece)) {
  LoadTokenMaps(tokens_path);
}

size_t TokenIdConverter::PieceCount() const {
  return sentencepiece_->loaded ? static_cast<size_t>(sentencepiece_->processor->GetPieceSize())
                                : 0;
}

TokenIdConverter::~TokenIdConverter() = default;

void TokenIdConverter::LoadTokenMaps(const std::string& path) {
  std::unique_ptr<std::istringstream> stream = FileStream(path);
  // Ids start at 2, which leaves 1 free to mean an unknown piece in Encode.
  long long counter = 2;
  std::string line;
  while (std::getline(*stream, line)) {
    std::string id = std::to_string(counter);
    token_to_id_.emplace(line, id);
    id_to_token_.emplace(id, line);
    ++counter;
  }
}

// NOLINTNEXTLINE(performance-unnecessary-value-param): the interface takes it by value.
std::string TokenIdConverter::Encode(std::string text) const {
  std::string result;
  if (use_sentencepiece_) {
    // A processor without a model adds no ids, and the result is then the empty string.
    std::vector<int> ids;
    (void)sentencepiece_->processor->Encode(text, &ids);
    for (int id : ids) result += " " + std::to_string(id);
    return result;
  }
  for (const std::string& piece : SplitAtSpaces(text)) {
    auto found = token_to_id_.find(piece);
    result += " ";
    result += found != token_to_id_.end() ? found->second : "1";
  }
  return result;
}

std::vector<std::string> TokenIdConverter::Encode(std::vector<std::string> texts) const {
  std::vector<std::string> encoded;
  encoded.reserve(texts.size());
  // `texts` is this function's own copy, so its strings can be moved from.
  for (std::string& text : texts) encoded.push_back(Encode(std::move(text)));
  return encoded;
}

// NOLINTNEXTLINE(performance-unnecessary-value-param): the interface takes it by value.
std::string TokenIdConverter::Decode(std::string ids) const {
  std::string result;
  for (const std::string& piece : SplitAtSpaces(ids)) {
    // Ids are compared as text, not as numbers: "02" does not find the entry for "2".
    auto found = id_to_token_.find(piece);
    result += " ";
    result += found != id_to_token_.end() ? found->second : "<UNK>";
  }
  return result;
}

}  // namespace code_engine
