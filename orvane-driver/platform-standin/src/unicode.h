// UTF-8 and UTF-16 conversions of the stand-in's strings.
#ifndef ORVANE_STANDIN_UNICODE_H_
#define ORVANE_STANDIN_UNICODE_H_

#include <optional>
#include <string>

namespace standin {

// None when `utf8` is not well-formed UTF-8.
std::optional<std::u16string> DecodeUtf8(const std::string& utf8);
// None when `utf16` holds an unpaired surrogate.
std::optional<std::string> EncodeUtf8(const std::u16string& utf16);
// None when `utf16` holds an unpaired surrogate.
std::optional<std::u32string> DecodeUtf16(const std::u16string& utf16);

}  // namespace standin

#endif  // ORVANE_STANDIN_UNICODE_H_
