#ifndef CODE_ENGINE_TOKEN_ID_CONVERTER_H_
#define CODE_ENGINE_TOKEN_ID_CONVERTER_H_

#include <map>
#include <memory>
#include <string>
#include <vector>

namespace sentencepiece {
class SentencePieceProcessor;
}

namespace code_engine {

// A serialized SentencePiece model read from its file, read-only once loaded,
// so that the converters of pairs reading the same file can share it.
struct SentencePieceModel {
  // Reads the model at `path`. A model that does not load (or a missing
  // file) leaves `loaded` false and a processor that encodes everything to
  // nothing.
  explicit SentencePieceModel(const std::string& path);
  ~SentencePieceModel();
  SentencePieceModel(const SentencePieceModel&) = delete;
  SentencePieceModel& operator=(const SentencePieceModel&) = delete;

  std::unique_ptr<sentencepiece::SentencePieceProcessor> processor;
  bool loaded = false;
};

// Translates between client text and the id text the models read and write:
// decimal vocabulary ids, each preceded by one space (" 12 7 1").
//
// The token list holds one token per line; line k (from 0) has the id k + 2,
// ids 0 and 1 are never given to a line. A token on several lines keeps the
// id of its first line, while every line's id still decodes to its token.
// In map mode text is encoded through the token list; in SentencePiece mode
// through the SentencePiece model's own piece ids. Decoding always uses the
// token list. Missing or unreadable files are not an error here (the model
// loader checks them through TokenCount and PieceCount): an empty token
// list encodes every piece to 1 and decodes every id to "<UNK>", and a
// SentencePiece model that does not load encodes everything to "".
//
// Read-only after construction.
class TokenIdConverter {
 public:
  // Map mode over the token list at `tokens_path`.
  explicit TokenIdConverter(const std::string& tokens_path);
  // SentencePiece mode: the token list at `tokens_path` (for decoding) and
  // the serialized SentencePiece model at `sentencepiece_path`.
  TokenIdConverter(const std::string& tokens_path, const std::string& sentencepiece_path);
  // SentencePiece mode over a model already read (not null).
  TokenIdConverter(const std::string& tokens_path,
                   std::shared_ptr<const SentencePieceModel> sentencepiece);
  ~TokenIdConverter();
  TokenIdConverter(const TokenIdConverter&) = delete;
  TokenIdConverter& operator=(const TokenIdConverter&) = delete;

  // Map mode: every piece between single spaces (empty pieces included)
  // becomes " " and its id, or " 1" when it is not a token. SentencePiece
  // mode: " " and each piece id of the whole text.
  std::string Encode(std::string text) const;
  // Encode of each element, in order.
  std::vector<std::string> Encode(std::vector<std::string> texts) const;
  // Every piece between single spaces (empty pieces included) becomes " "
  // and its token, or " <UNK>" when no line has that id.
  std::string Decode(std::string ids) const;

  // The number of lines of the token list (0 when it could not be read).
  size_t TokenCount() const { return id_to_token_.size(); }
  // SentencePiece mode: the number of pieces of the model, 0 when it did
  // not load; 0 in map mode.
  size_t PieceCount() const;

 private:
  void LoadTokenMaps(const std::string& path);

  bool use_sentencepiece_;
  std::map<std::string, std::string> token_to_id_;
  std::map<std::string, std::string> id_to_token_;
  std::shared_ptr<const SentencePieceModel> sentencepiece_;
};

}  // namespace code_engine

#endif  // CODE_ENGINE_TOKEN_ID_CONVERTER_H_
