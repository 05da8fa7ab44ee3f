/*
 * Turns the box's text into matching UTF-8 and UTF-16 forms and moves a cursor past uncounted line
 * breaks. The UTF-16 form is made from the finished UTF-8, so both hold the same replaced
 * characters.
 */
#include "mac_multi_line_text.h"

#include <utf8.h>

#include <algorithm>
#include <iterator>

namespace driver {

namespace {

char32_t ReadLittleEndian32(const uint8_t* bytes) {
  return static_cast<char32_t>(bytes[0]) | static_cast<char32_t>(bytes[1]) << 8 |
         static_cast<char32_t>(bytes[2]) << 16 | static_cast<char32_t>(bytes[3]) << 24;
}

bool ShownAsSpace(char32_t c) { return c == 0x06 || c == 0x07 || c == 0x2006 || c == 0x2007; }

}  // namespace

MultiLineText MultiLineTextOf(NSString* lines) {
  MultiLineText text;
  NSData* code_points = NSString_dataUsingEncoding(lines, NSUTF32LittleEndianStringEncoding);
  const auto* bytes = static_cast<const uint8_t*>(NSData_bytes(code_points));
  NSUInteger length = NSData_length(code_points);
  for (NSUInteger i = 0; i + 4 <= length; i += 4) {
    char32_t c = ReadLittleEndian32(bytes + i);
    utf8::unchecked::append(ShownAsSpace(c) ? U' ' : c, std::back_inserter(text.utf8));
  }
  utf8::unchecked::utf8to16(text.utf8.begin(), text.utf8.end(), std::back_inserter(text.units));
  return text;
}

int32_t MultiLineCursor(const std::u16string& units, long location) {
  long size = static_cast<long>(units.size());
  if (location <= 0 || size == 0) return static_cast<int32_t>(std::min(location, size));
  // Each counted break also pushes the stopping point one unit on. For "ab\ncd" and location 3,
  // the break at i = 3 raises the target to 4, so the result is 4.
  long count = 0;
  for (long i = 1;; ++i) {
    // Testing i != 1 first keeps units[i - 2] in range.
    if (units[i - 1] == u'\n' && i != 1 && units[i - 2] != u'\n') ++count;
    if (i >= location + count || i == size) break;
  }
  return static_cast<int32_t>(std::min(location + count, size));
}

}  // namespace driver
