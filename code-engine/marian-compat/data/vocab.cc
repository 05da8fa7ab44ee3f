#include "data/vocab.h"

#include <sys/stat.h>
#include <fstream>

#include <yaml-cpp/yaml.h>

#include "common/logging.h"

namespace marian {
namespace {

bool endsWith(const std::string& text, const std::string& suffix) {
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
  YAML::Node root = YAML::LoadFile(path);
  for (const auto& pair : root) entries.emplace(pair.first.Scalar(), pair.second.as<WordIndex>());
  return entries;
}

std::map<std::string, WordIndex> readTextVocab(const std::string& path) {
  std::map<std::string, WordIndex> entries;
  std::ifstream in(path);
  std::string line;
  for (WordIndex id = 0; std::getline(in, line); ++id) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    ABORT_IF(line.empty(), "DefaultVocabulary file {} must not contain empty lines", path);
    ABORT_IF(!entries.emplace(line, id).second, "Duplicate vocabulary entry {}", line);
  }
  return entries;
}

}  // namespace

Vocab::Vocab(Ptr<Options> options, size_t batchIndex)
    : options_(options), batchIndex_(batchIndex) {}

size_t Vocab::load(const std::string& vocabPath, size_t maxSize) {
  ABORT_IF(endsWith(vocabPath, ".spm"),
           "SentencePiece vocabulary {} is not supported; use a YAML, JSON or text vocabulary",
           vocabPath);
  ABORT_IF(endsWith(vocabPath, ".fsv") || endsWith(vocabPath, ".fm"),
           "Factored vocabulary {} is not supported", vocabPath);
  ABORT_IF(!fileExists(vocabPath), "DefaultVocabulary file {} does not exist", vocabPath);

  bool isYaml =
      endsWith(vocabPath, ".yml") || endsWith(vocabPath, ".yaml") || endsWith(vocabPath, ".json");
  auto entries = isYaml ? readYamlVocab(vocabPath) : readTextVocab(vocabPath);

  str2id_.clear();
  id2str_.clear();
  for (const auto& entry : entries) {
    if (maxSize != 0 && entry.second >= maxSize) continue;
    Word id = Word::fromWordIndex(entry.second);
    str2id_[entry.first] = id;
    if (id2str_.size() <= entry.second) id2str_.resize(entry.second + 1);
    id2str_[entry.second] = entry.first;
  }
  ABORT_IF(id2str_.empty(), "Empty vocabulary: ");

  auto inputTypes = options_->get<std::vector<std::string>>("input-types", {});
  bool isClassVocab = batchIndex_ < inputTypes.size() && inputTypes[batchIndex_] == "class";

  auto findSpecial = [&](const std::string& token, const std::string& legacyToken,
                         WordIndex legacyId) {
    if (isYaml && id2str_.size() > legacyId &&
        (id2str_[legacyId].empty() || id2str_[legacyId] == legacyToken))
      return Word::fromWordIndex(legacyId);
    auto found = str2id_.find(token);
    if (found != str2id_.end()) return found->second;
    ABORT_IF(!isClassVocab, "DefaultVocabulary file {} is expected to contain an entry for {}",
             vocabPath, token);
    return Word::NONE;
  };
  eosId_ = findSpecial("</s>", "eos", 0);
  unkId_ = findSpecial("<unk>", "UNK", 1);
  return std::max(id2str_.size(), maxSize);
}

Words Vocab::encode(const std::string& line, bool addEOS, bool /*inference*/) const {
  Words words;
  size_t start = 0;
  while (start <= line.size()) {
    size_t end = line.find(' ', start);
    if (end == std::string::npos) end = line.size();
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
    if (ignoreEOS && word == eosId_) continue;
    if (!first) text += ' ';
    text += (*this)[word];
    first = false;
  }
  return text;
}

const std::string& Vocab::operator[](Word id) const {
  ABORT_IF(id.toWordIndex() >= id2str_.size(), "Unknown word id: {}", id.toWordIndex());
  return id2str_[id.toWordIndex()];
}

Word Vocab::operator[](const std::string& word) const {
  auto found = str2id_.find(word);
  return found == str2id_.end() ? unkId_ : found->second;
}

}  // namespace marian
