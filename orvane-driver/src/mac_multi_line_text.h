// Text and cursor of the chat application's multi-line message box, whose
// selection range does not count the line breaks between lines.
#ifndef ORVANE_DRIVER_MAC_MULTI_LINE_TEXT_H_
#define ORVANE_DRIVER_MAC_MULTI_LINE_TEXT_H_

#include <cstdint>
#include <string>

#include "standin/foundation.h"

namespace driver {

struct MultiLineText {
  std::string utf8;      // the text handed to the client
  std::u16string units;  // the same text in UTF-16 units, for the cursor
};

// The text of `lines` (may be nil), with U+0006, U+0007, U+2006 and U+2007
// turned into spaces. Read through its UTF-32 code points.
MultiLineText MultiLineTextOf(NSString* lines);

// The cursor for a range location `location` that skips line breaks: every
// line feed that follows another character within the text up to the cursor
// moves it one unit on (a line feed at the very start does not), capped at
// the text's end. A location of 0 or less, or an empty text, gives the
// smaller of location and length.
int32_t MultiLineCursor(const std::u16string& units, long location);

}  // namespace driver

#endif  // ORVANE_DRIVER_MAC_MULTI_LINE_TEXT_H_
