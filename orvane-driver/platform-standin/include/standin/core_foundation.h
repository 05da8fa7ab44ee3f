// Stand-in for the platform's CoreFoundation: reference-counted strings,
// arrays, data, numbers, dictionaries and booleans. Objects follow the
// create/copy-then-release rule: a function whose name holds Create or Copy
// hands out an object the caller releases with CFRelease; Get functions
// borrow. Strings hold UTF-16 code units.
#ifndef ORVANE_STANDIN_CORE_FOUNDATION_H_
#define ORVANE_STANDIN_CORE_FOUNDATION_H_

#include <sys/types.h>
#include <cstddef>
#include <cstdint>

typedef const void* CFTypeRef;
typedef unsigned long CFTypeID;
typedef long CFIndex;
typedef uint8_t UInt8;
typedef uint16_t UInt16;
typedef uint32_t UInt32;
typedef uint32_t OptionBits;
typedef int32_t OSStatus;
typedef uint16_t UniChar;
typedef unsigned long UniCharCount;
typedef uint32_t CFStringEncoding;

struct CFRange {
  CFIndex location;
  CFIndex length;
};

struct CFStringStandin;
struct CFArrayStandin;
struct CFDataStandin;
struct CFNumberStandin;
struct CFDictionaryStandin;
struct CFBooleanStandin;
struct CFURLStandin;
struct CFAllocatorStandin;
struct CFArrayCallBacksStandin;

typedef const CFStringStandin* CFStringRef;
typedef const CFArrayStandin* CFArrayRef;
typedef CFArrayStandin* CFMutableArrayRef;
typedef const CFDataStandin* CFDataRef;
typedef const CFNumberStandin* CFNumberRef;
typedef const CFDictionaryStandin* CFDictionaryRef;
typedef const CFBooleanStandin* CFBooleanRef;
typedef const CFURLStandin* CFURLRef;
typedef const CFAllocatorStandin* CFAllocatorRef;
typedef CFArrayCallBacksStandin CFArrayCallBacks;

enum : CFStringEncoding {
  kCFStringEncodingUTF8 = 0x08000100,
  kCFStringEncodingISOLatin1 = 0x0201,
};

enum CFNumberType {
  kCFNumberSInt32Type = 3,
  kCFNumberSInt64Type = 4,
};

extern const CFAllocatorRef kCFAllocatorDefault;
extern const CFArrayCallBacks kCFTypeArrayCallBacks;
extern const CFBooleanRef kCFBooleanTrue;
extern const CFBooleanRef kCFBooleanFalse;

// A constant string that lives for the whole process; releasing it does
// nothing. Equal texts give the same object.
CFStringRef CFStringMakeConstantString(const char* utf8);
#define CFSTR(text) CFStringMakeConstantString(text)

// Drops one reference; the object is destroyed when none is left. Releasing
// null or an object without references aborts the process.
void CFRelease(CFTypeRef object);
// Adds one reference and returns the object.
CFTypeRef CFRetain(CFTypeRef object);
CFTypeID CFGetTypeID(CFTypeRef object);
// Value equality for strings, numbers, booleans and ranges; identity otherwise.
bool CFEqual(CFTypeRef a, CFTypeRef b);

CFTypeID CFStringGetTypeID();
CFTypeID CFArrayGetTypeID();
CFTypeID CFDataGetTypeID();
CFTypeID CFNumberGetTypeID();
CFTypeID CFDictionaryGetTypeID();
CFTypeID CFBooleanGetTypeID();

// A string of the bytes of `text` (NUL-terminated) in `encoding`; null when
// the bytes are not valid in it.
CFStringRef CFStringCreateWithCString(CFAllocatorRef allocator, const char* text,
                                      CFStringEncoding encoding);
// A string of `count` UTF-16 units, copied.
CFStringRef CFStringCreateWithCharacters(CFAllocatorRef allocator, const UniChar* units,
                                         CFIndex count);
// The strings of `array` joined with `separator` between neighbours.
CFStringRef CFStringCreateByCombiningStrings(CFAllocatorRef allocator, CFArrayRef array,
                                             CFStringRef separator);
CFIndex CFStringGetLength(CFStringRef string);

CFIndex CFArrayGetCount(CFArrayRef array);
// Borrowed element; aborts for an index outside the array.
const void* CFArrayGetValueAtIndex(CFArrayRef array, CFIndex index);
// An empty array that retains what is appended when `callbacks` is given.
CFMutableArrayRef CFArrayCreateMutable(CFAllocatorRef allocator, CFIndex capacity,
                                       const CFArrayCallBacks* callbacks);
void CFArrayAppendValue(CFMutableArrayRef array, const void* value);

const UInt8* CFDataGetBytePtr(CFDataRef data);
CFIndex CFDataGetLength(CFDataRef data);

// Borrowed value of `key` (compared with CFEqual), or null.
const void* CFDictionaryGetValue(CFDictionaryRef dictionary, const void* key);

// Stores the number in `*value` as `type`; false when it does not fit.
bool CFNumberGetValue(CFNumberRef number, CFNumberType type, void* value);

#endif  // ORVANE_STANDIN_CORE_FOUNDATION_H_
