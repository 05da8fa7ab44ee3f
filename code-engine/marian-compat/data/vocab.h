#pragma once

#include <map>
#include <string>
#include <vector>

#include "common/definitions.h"
#include "common/options.h"
#include "data/types.h"

namespace marian {

// A word vocabulary: YAML or JSON maps of token to id (".yml", ".yaml",
// ".json") or plain text with one token per line, id = line number.
class Vocab {
public:
  // The vocabulary of input stream `batchIndex`; "input-types" may make it a
  // class vocabulary, which needs no "</s>" or "<unk>" entries.
  Vocab(Ptr<Options> options, size_t batchIndex);

  // Reads the file, keeping ids below `maxSize` (all when 0). Returns
  // max(size(), maxSize). Throws marian::InputError naming the file when it
  // is missing or malformed (a YAML file that is not a map of token to
  // non-negative id, a text file with empty lines or duplicates), when two
  // kept tokens share an id, when nothing is kept, or when "</s>" or
  // "<unk>" is missing.
  size_t load(const std::string& vocabPath, size_t maxSize = 0);

  // Splits the line on single spaces (dropping empty pieces), maps each piece
  // to its id or the unknown id, and appends "</s>" if `addEOS`.
  Words encode(const std::string& line, bool addEOS = true, bool inference = false) const;
  // Joins the tokens with spaces; end-of-sentence ids are dropped if
  // `ignoreEOS`. Aborts "Unknown word id: <id>" for ids outside the table.
  std::string decode(const Words& sentence, bool ignoreEOS = true) const;

  const std::string& operator[](Word id) const;
  Word operator[](const std::string& word) const;

  // Length of the id table (largest kept id + 1).
  size_t size() const { return size_; }
  std::string type() const { return "DefaultVocab"; }
  Word getEosId() const { return eosId_; }
  Word getUnkId() const { return unkId_; }

private:
  Ptr<Options> options_;
  size_t batchIndex_;
  std::map<std::string, Word> str2id_;
  std::map<WordIndex, std::string> id2str_;  // sparse: a YAML vocabulary may leave gaps
  size_t size_{0};
  Word eosId_{Word::NONE};
  Word unkId_{Word::NONE};
};

}  // namespace marian
