/*
 * Converts strings between UTF-8, UTF-16 and UTF-32 on top of the utf8cpp library. The functions
 * returning an optional turn the library's exception into nullopt; ToUtf16 and ToUtf8 wrap two of
 * them and call Fail where those return nothing.
 */
#include "unicode.h"

#include <utf8.h>

#include <iterator>

#include "object.h"

namespace standin {

std::optional<std::u16string> DecodeUtf8(const std::string& utf8) {
  std::u16string out;
  try {
    utf8::utf8to16(utf8.begin(), utf8.end(), std::back_inserter(out));
  } catch (const utf8::exception&) {
    // Drops whatever was already appended to `out`, so a caller never sees half a string.
    return std::nullopt;
  }
  return out;
}

std::optional<std::string> EncodeUtf8(const std::u16string& utf16) {
  std::string out;
  try {
    utf8::utf16to8(utf16.begin(), utf16.end(), std::back_inserter(out));
  } catch (const utf8::exception&) {
    return std::nullopt;
  }
  return out;
}

std::optional<std::u32string> DecodeUtf16(const std::u16string& utf16) {
  std::optional<std::string> utf8 = EncodeUtf8(utf16);
  if (!utf8) return std::nullopt;
  std::u32string out;
  // EncodeUtf8 has just written these bytes, so they are well-formed, as the unchecked decoder
  // requires.
  utf8::unchecked::utf8to32(utf8->begin(), utf8->end(), std::back_inserter(out));
  return out;
}

std::u16string ToUtf16(const std::string& utf8) {
  std::optional<std::u16string> decoded = DecodeUtf8(utf8);
  if (!decoded) Fail("text given to the desktop is not UTF-8");
  return *decoded;
}

std::string ToUtf8(const std::u16string& utf16) {
  std::optional<std::string> encoded = EncodeUtf8(utf16);
  if (!encoded) Fail("string holds an unpaired surrogate");
  return *encoded;
}

}  // namespace standin
