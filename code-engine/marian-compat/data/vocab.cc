/*
 * Loads a vocabulary file and converts between words and ids in both directions. load() picks a
 * reader by file extension, fills the two lookup maps from the entries it returns, and last
 * resolves the end-of-sentence and unknown ids. Encoding and decoding rely on those maps and ids,
 * so load() has to succeed first. Bad files are reported as input errors, while looking up an id
 * beyond the loaded range aborts.
 */
#include "data/vocab.h"

#include <sys/stat.h>

#include <algorithm>
#include <fstream>

#include <yaml-cpp/yaml.h>

#include "common/logging.h"

namespace marian {
namespace {

bool endsWith(const std::string& text, const std::string& suffix) {
  // The length test comes first because the subtraction would wrap around for a text shorter than
  // the suffix.
  return text.size() >= suffix.size() &&
         text.compare(text.size() - suffix.size(), suffix.size(), suffix) == 0;
}

bool fileExists(const std::string& path) {
  struct stat info;
  return stat(path.c_str(), &info) == 0;
}

// Token -> id in token byte order; a repeated token keeps its first id.
std::map<std::string, WordIndex> readYamlVocab(const std::string& path) {
  std::map<std::string, WordIndex> entries;
  try {
    YAML::Node root = YAML::LoadFile(path);
    for (const auto& pair : root) {
      WordIndex id = 0;
      // The index of Word::NONE is refused because it is what a missing special token resolves to.
      INPUT_ERROR_IF(
          !YAML::convert<WordIndex>::decode(pair.second, id) || id == Word::NONE.toWordIndex(),
          "DefaultVocabulary file {}: the id of '{}' is not a number from 0 to {}", path,
          pair.first.Scalar(), Word::NONE.toWordIndex() - 1);
      entries.emplace(pair.first.Scalar(), id);
    }
  } catch (const YAML::Exception& e) {
    INPUT_ERROR("DefaultVocabulary file {} is not a YAML map of token to id: {}", path, e.what());
  }
  return entries;
}

std::map<std::string, WordIndex> readTextVocab(const std::string& path) {
  std::map<std::string, WordIndex> entries;
  std::ifstream in(path);
  std::string line;
  // The id is the zero-based line number, so the order of lines in the file matters: "a" then "b"
  // gives 0 and 1.
  for (WordIndex id = 0; std::getline(in, line); ++id) {
    // Dropping the carriage return first makes a line holding nothing else count as empty below.
    if (!line.empty() && line.back() == '\r') line.pop_back();
    INPUT_ERROR_IF(line.empty(), "DefaultVocabulary file {} must not contain empty lines", path);
    INPUT_ERROR_IF(!entries.emplace(line, id).second, "Duplicate vocabulary entry {} in {}", line,
                   path);
  }
  return entries;
}

}  // namespace

Vocab::Vocab(Ptr<Options> options, size_t batchIndex)
    : options_(options), batchIndex_(batchIndex) {}

size_t Vocab::load(const std::string& vocabPath, size_t maxSize) {
  INPUT_ERROR_IF(
      endsWith(vocabPath, ".spm"),
      "SentencePiece vocabulary {} is not supported; use a YAML, JSON or text vocabulary",
      vocabPath);
  INPUT_ERROR_IF(endsWith(vocabPath, ".fsv") || endsWith(vocabPath, ".fm"),
                 "Factored vocabulary {} is not supported", vocabPath);
  INPUT_ERROR_IF(!fileExists(vocabPath), "DefaultVocabulary file {} does not exist", vocabPath);

  bool isYaml =
      endsWith(vocabPath, ".yml") || endsWith(vocabPath, ".yaml") || endsWith(vocabPath, ".json");
  auto entries = isYaml ? readYamlVocab(vocabPath) : readTextVocab(vocabPath);

  str2id_.clear();
  id2str_.clear();
  size_ = 0;
  for (const auto& entry : entries) {
    // With a limit, entries are dropped by id, not by count: maxSize 3 keeps ids 0 to 2 wherever
    // they stand in the file.
    if (maxSize != 0 && entry.second >= maxSize) continue;
    Word id = Word::fromWordIndex(entry.second);
    str2id_[entry.first] = id;
    // Two tokens may not share an id, since decoding could then return only one of them.
    auto added = id2str_.emplace(entry.second, entry.first);
    INPUT_ERROR_IF(!added.second, "DefaultVocabulary file {} gives '{}' and '{}' the same id {}",
                   vocabPath, added.first->second, entry.first, entry.second);
    // The size is the highest kept id plus one, so it also covers unused ids: entries 0 and 5 give
    // 6.
    size_ = std::max(size_, (size_t)entry.second + 1);
  }
  INPUT_ERROR_IF(id2str_.empty(), "Empty vocabulary: {}", vocabPath);

  auto inputTypes = options_->get<std::vector<std::string>>("input-types", {});
  // The batch index selects this vocabulary's own entry in "input-types"; class vocabularies may
  // lack the special tokens.
  bool isClassVocab = batchIndex_ < inputTypes.size() && inputTypes[batchIndex_] == "class";

  auto findSpecial = [&](const std::string& token, const std::string& legacyToken,
                         WordIndex legacyId) {
    // In YAML and JSON files the legacy id wins when its slot is unused or holds the legacy name,
    // even if `token` has another id. A file with only "a: 2" thus gets 0 for end-of-sentence and
    // 1 for unknown. The size test comes first because the lookup aborts on an id out of range.
    if (isYaml && size_ > legacyId &&
        ((*this)[Word::fromWordIndex(legacyId)].empty() ||
         (*this)[Word::fromWordIndex(legacyId)] == legacyToken))
      return Word::fromWordIndex(legacyId);
    auto found = str2id_.find(token);
    if (found != str2id_.end()) return found->second;
    INPUT_ERROR_IF(!isClassVocab,
                   "DefaultVocabulary file {} is expected to contain an entry for {}", vocabPath,
                   token);
    return Word::NONE;
  };
  // This has to follow the filling of the maps and of size_, which findSpecial reads.
  eosId_ = findSpecial("</s>", "eos", 0);
  unkId_ = findSpecial("<unk>", "UNK", 1);
  // A limit above the loaded size is returned as is: 3 loaded ids with maxSize 100 report 100.
  return std::max(size_, maxSize);
}

Words Vocab::encode(const std::string& line, bool addEOS, bool /*inference*/) const {
  Words words;
  size_t start = 0;
  while (start <= line.size()) {
    size_t end = line.find(' ', start);
    if (end == std::string::npos) end = line.size();
    // Only spaces separate tokens, and runs of them yield no empty token: "a  b" gives two words.
    // Tokens not in the vocabulary become the unknown id.
    if (end > start) words.push_back((*this)[line.substr(start, end - start)]);
    start = end + 1;
  }
  if (addEOS) words.push_back(eosId_);
  return words;
}

std::string Vocab::decode(const Words& sentence, bool ignoreEOS) const {
  std::string text;
  bool first = true;
  for (Word word : sentence) {
    // Skipped before the separator is written, so an ignored end-of-sentence leaves no stray
    // space.
    if (ignoreEOS && word == eosId_) continue;
    if (!first) text += ' ';
    text += (*this)[word];
    first = false;
  }
  return text;
}

const std::string& Vocab::operator[](Word id) const {
  // Static, because the function returns a reference and an unused id within the range has no
  // stored string to refer to.
  static const std::string gap;
  ABORT_IF(id.toWordIndex() >= size_, "Unknown word id: {}", id.toWordIndex());
  auto found = id2str_.find(id.toWordIndex());
  return found == id2str_.end() ? gap : found->second;
}

Word Vocab::operator[](const std::string& word) const {
  auto found = str2id_.find(word);
  return found == str2id_.end() ? unkId_ : found->second;
}

}  // namespace marian
