// CoreFoundation strings, arrays, data, dictionaries, numbers and booleans.
#include "standin/core_foundation.h"

#include <map>

#include "object.h"
#include "unicode.h"

using standin::As;
using standin::Immortal;

// Implements the CoreFoundation calls over plain C++ objects that carry a type id. Each accessor
// turns its reference into the concrete object through As, naming the type it expects, then works
// on the fields directly. Functions with Create in their name return an object the caller must
// release, while getters lend pointers that stay owned by the container. Allocator arguments are
// ignored.
const CFAllocatorRef kCFAllocatorDefault = nullptr;
// Has no content: array creation looks only at whether a pointer to callbacks was passed.
struct CFArrayCallBacksStandin {};
const CFArrayCallBacks kCFTypeArrayCallBacks{};
const CFBooleanRef kCFBooleanTrue = Immortal(new CFBooleanStandin(true));
const CFBooleanRef kCFBooleanFalse = Immortal(new CFBooleanStandin(false));

// Equal text gives the same object each time, so callers may keep the pointer and must not count
// on a fresh string. The table is created on first use, which lets initialisers of globals in
// other files call this in any order.
CFStringRef CFStringMakeConstantString(const char* utf8) {
  // Never destroyed, so the constants stay reachable until the process ends.
  static auto* constants = new std::map<std::string, CFStringStandin*>();
  // A new key inserts a null pointer, and the reference lets the next line fill that slot without
  // a second lookup.
  CFStringStandin*& constant = (*constants)[utf8];
  if (constant == nullptr) constant = Immortal(standin::NewString(utf8));
  return constant;
}

CFTypeID CFStringGetTypeID() { return kStringTypeId; }
CFTypeID CFArrayGetTypeID() { return kArrayTypeId; }
CFTypeID CFDataGetTypeID() { return kDataTypeId; }
CFTypeID CFNumberGetTypeID() { return kNumberTypeId; }
CFTypeID CFDictionaryGetTypeID() { return kDictionaryTypeId; }
CFTypeID CFBooleanGetTypeID() { return kBooleanTypeId; }

CFStringRef CFStringCreateWithCString(CFAllocatorRef, const char* text, CFStringEncoding encoding) {
  if (text == nullptr) standin::Fail("CFStringCreateWithCString of null");
  std::string bytes(text);
  if (encoding == kCFStringEncodingISOLatin1) {
    return new CFStringStandin(std::u16string(bytes.begin(), bytes.end()));
  }
  if (encoding != kCFStringEncodingUTF8) return nullptr;
  std::optional<std::u16string> units = standin::DecodeUtf8(bytes);
  return units ? new CFStringStandin(*units) : nullptr;
}

CFStringRef CFStringCreateWithCharacters(CFAllocatorRef, const UniChar* units, CFIndex count) {
  // Copies `count` units unchecked, so an unpaired surrogate survives here and shows up only when
  // the text is converted to UTF-8.
  return new CFStringStandin(std::u16string(units, units + count));
}

CFStringRef CFStringCreateByCombiningStrings(CFAllocatorRef, CFArrayRef array,
                                             CFStringRef separator) {
  const auto* strings = As<CFArrayStandin>(array, kArrayTypeId);
  const auto* glue = As<CFStringStandin>(separator, kStringTypeId);
  std::u16string joined;
  for (size_t i = 0; i < strings->values.size(); ++i) {
    // The separator goes between strings: three strings get two, one string gets none, and an
    // empty array gives an empty string.
    if (i > 0) joined += glue->units;
    joined += As<CFStringStandin>(strings->values[i], kStringTypeId)->units;
  }
  return new CFStringStandin(joined);
}

CFIndex CFStringGetLength(CFStringRef string) {
  // Counts UTF-16 units, not characters: an emoji outside the basic plane counts as 2.
  return static_cast<CFIndex>(As<CFStringStandin>(string, kStringTypeId)->units.size());
}

CFIndex CFArrayGetCount(CFArrayRef array) {
  return static_cast<CFIndex>(As<CFArrayStandin>(array, kArrayTypeId)->values.size());
}

const void* CFArrayGetValueAtIndex(CFArrayRef array, CFIndex index) {
  const auto* values = As<CFArrayStandin>(array, kArrayTypeId);
  // The sign is tested before the cast to an unsigned type. An index equal to the count is already
  // out of range.
  if (index < 0 || static_cast<size_t>(index) >= values->values.size()) {
    standin::Fail("array index out of range");
  }
  return values->values[static_cast<size_t>(index)];
}

// The capacity is ignored. In CoreFoundation, null callbacks mean the array does not retain its
// values, so the array is told whether any were given.
CFMutableArrayRef CFArrayCreateMutable(CFAllocatorRef, CFIndex, const CFArrayCallBacks* callbacks) {
  return new CFArrayStandin(callbacks != nullptr);
}

void CFArrayAppendValue(CFMutableArrayRef array, const void* value) {
  As<CFArrayStandin>(array, kArrayTypeId)->Append(value);
}

const UInt8* CFDataGetBytePtr(CFDataRef data) {
  // Borrowed from the data object and valid while that lives; it may be null when there are no
  // bytes.
  return As<CFDataStandin>(data, kDataTypeId)->bytes.data();
}

CFIndex CFDataGetLength(CFDataRef data) {
  return static_cast<CFIndex>(As<CFDataStandin>(data, kDataTypeId)->bytes.size());
}

const void* CFDictionaryGetValue(CFDictionaryRef dictionary, const void* key) {
  for (const auto& [entry_key, value] :
       As<CFDictionaryStandin>(dictionary, kDictionaryTypeId)->entries) {
    if (CFEqual(entry_key, key)) return value;
  }
  return nullptr;
}

bool CFNumberGetValue(CFNumberRef number, CFNumberType type, void* value) {
  int64_t stored = As<CFNumberStandin>(number, kNumberTypeId)->value;
  if (type == kCFNumberSInt64Type) {
    *static_cast<int64_t*>(value) = stored;
    return true;
  }
  if (type != kCFNumberSInt32Type) return false;
  *static_cast<int32_t*>(value) = static_cast<int32_t>(stored);
  // The low 32 bits are written even when the value does not fit, and false reports the loss:
  // 4294967301 stores 5 and returns false.
  return stored == static_cast<int32_t>(stored);
}
