/*
 * Defines the vocabulary id type shared by the vocabulary, the batches and the model. Word wraps a
 * 32-bit index behind an explicit factory, so plain integers do not convert to it silently.
 */
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace marian {

typedef uint32_t WordIndex;

// A vocabulary id.
class Word {
public:
  constexpr Word() = default;
  static constexpr Word fromWordIndex(size_t index) { return Word((WordIndex)index); }

  constexpr WordIndex toWordIndex() const { return index_; }
  std::string toString() const { return std::to_string(index_); }

  constexpr bool operator==(const Word& other) const { return index_ == other.index_; }
  constexpr bool operator!=(const Word& other) const { return index_ != other.index_; }
  constexpr bool operator<(const Word& other) const { return index_ < other.index_; }

  static const Word NONE;
  static const Word ZERO;
  static const Word DEFAULT_EOS_ID;
  static const Word DEFAULT_UNK_ID;

private:
  explicit constexpr Word(WordIndex index) : index_(index) {}
  WordIndex index_{0};
};

// These are initialised outside the class because Word is still incomplete within its own body;
// inline lets the definitions sit in a header. NONE takes the largest index, leaving the low ids
// to real entries.
inline constexpr Word Word::NONE = Word::fromWordIndex(UINT32_MAX);
inline constexpr Word Word::ZERO = Word::fromWordIndex(0);
inline constexpr Word Word::DEFAULT_EOS_ID = Word::fromWordIndex(0);
inline constexpr Word Word::DEFAULT_UNK_ID = Word::fromWordIndex(1);

typedef std::vector<Word> Words;

}  // namespace marian
