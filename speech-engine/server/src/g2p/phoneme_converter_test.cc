#include "phoneme_converter.h"

#include <string>

#include <gtest/gtest.h>
#include <utf8.h>

namespace {

const std::string kModelPath = ORVANE_SOURCE_DIR "/speech-engine/tests/g2p/model.fst";

TEST(PhonemeConverterTest, SpellsOutTheBestPronunciation) {
  const speech_engine::PhonemeConverter converter(kModelPath);
  const struct {
    std::string word;
    std::string pronunciation;
  } cases[] = {
      {"ab", "AH B"},
      {"abc", "AH B K S"},  // output cluster K|S expanded
      {"xcx", "K S"},       // x is no grapheme: skipped
      {"d", "D"},           // cluster _|D without its deletion member
      {"\xc3\xa9"
       "d",
       "EY D"},                          // two-byte character
      {std::string("c\0ab", 4), "K S"},  // the word ends at NUL
      {"", ""},                          // the model's path without input
      {"x", ""},                         // nothing left of the word
      {"q", ""},                         // no path through the model
  };
  for (const auto &c : cases) {
    EXPECT_EQ(converter.CharactersToPhonemes(c.word), c.pronunciation)
        << "word \"" << c.word << "\"";
  }
}

TEST(PhonemeConverterTest, InvalidUtf8AndMissingModelThrow) {
  const speech_engine::PhonemeConverter converter(kModelPath);
  EXPECT_THROW(converter.CharactersToPhonemes("a\xe2\x82"), utf8::exception);
  EXPECT_THROW(speech_engine::PhonemeConverter(kModelPath + ".missing"), std::exception);
}

}  // namespace
