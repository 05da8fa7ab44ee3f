// Foundation messages over the CoreFoundation objects. As with the platform's
// object messaging, a message to nil does nothing and returns nil, 0 or false.
#include "standin/foundation.h"

#include <cstdarg>

#include "object.h"
#include "unicode.h"

using standin::As;
using standin::Autorelease;

// The array is created as a retaining one, so destroying the set releases its members.
struct NSMutableSet : StandinObject {
  NSMutableSet() : StandinObject(kSetTypeId), members(true) {}
  CFArrayStandin members;  // in insertion order, which is this set's enumeration order
};

namespace {

// As aborts on null, so a method that accepts a nil receiver has to test for it before calling
// this. Nil arguments that reach it abort as well.
const std::u16string& UnitsOf(NSString* string) {
  return As<CFStringStandin>(string, kStringTypeId)->units;
}

// The object's initial reference passes to the innermost pool, so a pool must be open, and a
// caller who keeps the string longer must retain it.
NSString* NewAutoreleasedString(std::u16string units) {
  return Autorelease(new CFStringStandin(std::move(units)));
}

char16_t LowerCase(char16_t c) {
  if ((c >= u'A' && c <= u'Z') || (c >= 0xC0 && c <= 0xDE && c != 0xD7) ||
      (c >= 0x391 && c <= 0x3AB && c != 0x3A2) || (c >= 0x410 && c <= 0x42F)) {
    return static_cast<char16_t>(c + 0x20);
  }
  if (c >= 0x400 && c <= 0x40F) return static_cast<char16_t>(c + 0x50);
  if (c >= 0x100 && c <= 0x17F && c != 0x130 && c != 0x138 && c != 0x149 && c != 0x178 &&
      c != 0x17F) {
    bool even_is_upper = !((c >= 0x139 && c <= 0x148) || (c >= 0x179 && c <= 0x17E));
    bool is_upper = even_is_upper ? c % 2 == 0 : c % 2 == 1;
    return is_upper ? static_cast<char16_t>(c + 1) : c;
  }
  return c;
}

}  // namespace

const char* NSString_UTF8String(NSString* string) {
  if (string == nullptr) return nullptr;
  std::optional<std::string> bytes = standin::EncodeUtf8(UnitsOf(string));
  if (!bytes) return nullptr;
  // The returned pointer looks into an autoreleased buffer, so it dies when the current pool is
  // popped. A caller that needs the bytes longer must copy them.
  return Autorelease(new BufferStandin(*bytes))->text.c_str();
}

NSUInteger NSString_length(NSString* string) {
  return string == nullptr ? 0 : UnitsOf(string).size();
}

UniChar NSString_characterAtIndex(NSString* string, NSUInteger index) {
  const std::u16string& units = UnitsOf(string);
  // An index equal to the length fails too. A nil string has already aborted in UnitsOf, unlike in
  // NSString_length, which gives 0.
  if (index >= units.size()) standin::Fail("characterAtIndex: beyond the string");
  return units[index];
}

NSString* NSString_lowercaseString(NSString* string) {
  if (string == nullptr) return nullptr;
  // UnitsOf returns a reference into the source object, so the units are copied before they are
  // changed.
  std::u16string lowered = UnitsOf(string);
  for (char16_t& c : lowered) c = LowerCase(c);
  return NewAutoreleasedString(lowered);
}

// Understands %@, %c and %% only. Arguments are taken in the order of the directives, so their
// number and types must match the format; any other directive aborts.
NSString* NSString_stringWithFormat(NSString* format, ...) {
  const std::u16string& pattern = UnitsOf(format);
  std::u16string out;
  va_list arguments;
  va_start(arguments, format);
  for (size_t i = 0; i < pattern.size(); ++i) {
    // A percent sign in last place has no directive after it and is copied literally, so "50%"
    // stays "50%".
    if (pattern[i] != u'%' || i + 1 == pattern.size()) {
      out += pattern[i];
      continue;
    }
    char16_t directive = pattern[++i];
    if (directive == u'@') {
      const void* object = va_arg(arguments, const void*);
      // ObjectOf aborts on null, so a nil argument is turned into text before it gets there.
      out += object == nullptr ? u"(null)" : standin::ObjectOf(object)->Description();
    } else if (directive == u'c') {
      // A char reaches a variadic function as an int. Going through unsigned char keeps a negative
      // one in a single byte: -23 gives 0xE9, not 0xFFE9.
      out += static_cast<char16_t>(static_cast<unsigned char>(va_arg(arguments, int)));
    } else if (directive == u'%') {
      out += u'%';
    } else {
      va_end(arguments);
      standin::Fail("unsupported format directive");
    }
  }
  va_end(arguments);
  return NewAutoreleasedString(out);
}

NSString* NSString_stringByReplacingOccurrencesOfString_withString(NSString* string,
                                                                   NSString* target,
                                                                   NSString* replacement) {
  if (string == nullptr) return nullptr;
  const std::u16string& text = UnitsOf(string);
  const std::u16string& from = UnitsOf(target);
  const std::u16string& to = UnitsOf(replacement);
  // An empty target would match at `start` without moving it, and the loop below would not end.
  if (from.empty()) return NewAutoreleasedString(text);
  std::u16string out;
  size_t start = 0;
  for (size_t found = text.find(from); found != std::u16string::npos;
       found = text.find(from, start)) {
    // The search resumes after the match in the source text, so inserted text is not searched
    // again: replacing "aa" with "a" in "aaaa" gives "aa".
    out += text.substr(start, found - start) + to;
    start = found + from.size();
  }
  out += text.substr(start);
  return NewAutoreleasedString(out);
}

bool NSString_hasSuffix(NSString* string, NSString* suffix) {
  if (string == nullptr) return false;
  const std::u16string& text = UnitsOf(string);
  const std::u16string& end = UnitsOf(suffix);
  // The size test comes first because the unsigned subtraction would wrap for a suffix longer than
  // the text. An empty suffix matches.
  return text.size() >= end.size() && text.compare(text.size() - end.size(), end.size(), end) == 0;
}

bool NSString_containsString(NSString* string, NSString* other) {
  if (string == nullptr) return false;
  if (other == nullptr) standin::Fail("containsString: with nil");
  const std::u16string& wanted = UnitsOf(other);
  // find would report an empty string at 0, so the explicit test is what makes that case false.
  return !wanted.empty() && UnitsOf(string).find(wanted) != std::u16string::npos;
}

NSString* NSString_stringWithCString_encoding(const char* text, NSStringEncoding encoding) {
  if (text == nullptr) return nullptr;
  std::string bytes(text);
  if (encoding == NSISOLatin1StringEncoding) {
    return NewAutoreleasedString(std::u16string(bytes.begin(), bytes.end()));
  }
  // An encoding other than the two handled here gives nil, as do bytes that DecodeUtf8 rejects.
  if (encoding != NSUTF8StringEncoding) return nullptr;
  std::optional<std::u16string> units = standin::DecodeUtf8(bytes);
  return units ? NewAutoreleasedString(*units) : nullptr;
}

NSStringEncoding NSString_defaultCStringEncoding() { return NSISOLatin1StringEncoding; }

NSData* NSString_dataUsingEncoding(NSString* string, NSStringEncoding encoding) {
  if (string == nullptr) return nullptr;
  std::vector<uint8_t> bytes;
  if (encoding == NSUTF8StringEncoding) {
    std::optional<std::string> utf8 = standin::EncodeUtf8(UnitsOf(string));
    if (!utf8) return nullptr;
    bytes.assign(utf8->begin(), utf8->end());
  } else if (encoding == NSUTF32LittleEndianStringEncoding) {
    // Works from code points, so a surrogate pair becomes one four-byte value.
    std::optional<std::u32string> code_points = standin::DecodeUtf16(UnitsOf(string));
    if (!code_points) return nullptr;
    for (char32_t c : *code_points) {
      // Low byte first and without a byte order mark: 0x1F600 is written as 00 F6 01 00.
      for (int shift = 0; shift < 32; shift += 8) bytes.push_back(static_cast<uint8_t>(c >> shift));
    }
  } else {
    return nullptr;
  }
  return Autorelease(new CFDataStandin(std::move(bytes)));
}

const void* NSData_bytes(NSData* data) {
  // Points into the object's own storage, so it is usable only while the data object lives.
  return data == nullptr ? nullptr : As<CFDataStandin>(data, kDataTypeId)->bytes.data();
}

NSUInteger NSData_length(NSData* data) {
  return data == nullptr ? 0 : As<CFDataStandin>(data, kDataTypeId)->bytes.size();
}

NSUInteger NSArray_count(NSArray* array) {
  return array == nullptr ? 0 : static_cast<NSUInteger>(CFArrayGetCount(array));
}

id NSArray_objectAtIndex(NSArray* array, NSUInteger index) {
  return CFArrayGetValueAtIndex(array, static_cast<CFIndex>(index));
}

NSArray* NSArray_arrayWithObject(id object) {
  auto* array = new CFArrayStandin();
  // Append retains, so the array holds its own reference and the caller's is untouched.
  array->Append(object);
  return Autorelease(array);
}

int NSNumber_intValue(NSNumber* number) {
  return number == nullptr ? 0
                           : static_cast<int>(As<CFNumberStandin>(number, kNumberTypeId)->value);
}

NSString* NSURL_path(NSURL* url) {
  if (url == nullptr) return nullptr;
  return NewAutoreleasedString(standin::ToUtf16(As<CFURLStandin>(url, kUrlTypeId)->path));
}

// Not autoreleased, unlike the strings and arrays made above: the caller owns the one reference
// and must release it.
NSMutableSet* NSMutableSet_new() { return new NSMutableSet(); }

void NSMutableSet_addObject(NSMutableSet* set, id object) {
  if (set == nullptr) return;
  auto* members = &As<NSMutableSet>(set, kSetTypeId)->members;
  // Membership goes by CFEqual, so two string objects with equal units count as one member and the
  // first stays. Kinds without value equality are compared by identity.
  for (CFTypeRef member : members->values) {
    if (CFEqual(member, object)) return;
  }
  members->Append(object);
}

NSArray* NSMutableSet_allObjects(NSMutableSet* set) {
  if (set == nullptr) return nullptr;
  auto* array = new CFArrayStandin();
  // The result is a snapshot with its own references, so later additions to the set do not show in
  // it.
  for (CFTypeRef member : As<NSMutableSet>(set, kSetTypeId)->members.values) array->Append(member);
  return Autorelease(array);
}
