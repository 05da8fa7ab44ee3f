// Stand-in for the Foundation classes the plug-in messages. Object messaging
// has no C++ form, so each message is a plain function named
// Class_selector (colons dropped, the receiver first). NSString, NSArray,
// NSData, NSNumber and NSURL are the CoreFoundation objects of the same kind
// (a cast converts between the two names). Objects that a message returns are
// autoreleased (they live until the innermost autorelease pool is popped)
// unless the selector is new, which hands out an owned object.
#ifndef ORVANE_STANDIN_FOUNDATION_H_
#define ORVANE_STANDIN_FOUNDATION_H_

#include "standin/core_foundation.h"

typedef CFStringStandin NSString;
typedef CFArrayStandin NSArray;
typedef CFDataStandin NSData;
typedef CFNumberStandin NSNumber;
typedef CFURLStandin NSURL;
struct NSMutableSet;
typedef const void* id;

typedef long NSInteger;
typedef unsigned long NSUInteger;
typedef NSUInteger NSStringEncoding;
enum : NSStringEncoding {
  NSUTF8StringEncoding = 4,
  NSISOLatin1StringEncoding = 5,
  NSUTF32LittleEndianStringEncoding = 0x9c000100,
};

// The UTF-8 bytes of the string (NUL-terminated, autoreleased), or null when
// the string holds an unpaired surrogate.
const char* NSString_UTF8String(NSString* string);
NSUInteger NSString_length(NSString* string);
UniChar NSString_characterAtIndex(NSString* string, NSUInteger index);
NSString* NSString_lowercaseString(NSString* string);
// Formats with the directives %@ (an object's text; "(null)" for nil), %c (a
// byte as the character of the same number) and %%.
NSString* NSString_stringWithFormat(NSString* format, ...);
NSString* NSString_stringByReplacingOccurrencesOfString_withString(NSString* string,
                                                                   NSString* target,
                                                                   NSString* replacement);
bool NSString_hasSuffix(NSString* string, NSString* suffix);
// False for an empty `other`; aborts when it is nil, as the platform raises then.
bool NSString_containsString(NSString* string, NSString* other);
// Null when the bytes are not valid in `encoding`.
NSString* NSString_stringWithCString_encoding(const char* text, NSStringEncoding encoding);
NSStringEncoding NSString_defaultCStringEncoding();
// The text in `encoding` (UTF-8 or UTF-32 little-endian), or null.
NSData* NSString_dataUsingEncoding(NSString* string, NSStringEncoding encoding);

const void* NSData_bytes(NSData* data);
NSUInteger NSData_length(NSData* data);

NSUInteger NSArray_count(NSArray* array);
id NSArray_objectAtIndex(NSArray* array, NSUInteger index);
NSArray* NSArray_arrayWithObject(id object);

int NSNumber_intValue(NSNumber* number);

NSString* NSURL_path(NSURL* url);

// An empty set, owned by the caller (release it with CFRelease).
NSMutableSet* NSMutableSet_new();
// Adds the object unless an equal one (CFEqual) is already in the set.
void NSMutableSet_addObject(NSMutableSet* set, id object);
NSArray* NSMutableSet_allObjects(NSMutableSet* set);

#endif  // ORVANE_STANDIN_FOUNDATION_H_
