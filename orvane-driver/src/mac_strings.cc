/*
 * Copies the text, turning a null C string into an empty one.
 */
#include "mac_strings.h"

namespace driver {

std::string StringToUtf8(NSString* string) {
  const char* utf8 = NSString_UTF8String(string);
  return utf8 == nullptr ? std::string() : std::string(utf8);
}

}  // namespace driver
