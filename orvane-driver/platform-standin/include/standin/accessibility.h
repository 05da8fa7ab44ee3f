// Stand-in for the platform's accessibility API: the process trust test,
// application elements, attribute reads and writes, actions, and range values.
// Elements and values are CoreFoundation objects released with CFRelease.
#ifndef ORVANE_STANDIN_ACCESSIBILITY_H_
#define ORVANE_STANDIN_ACCESSIBILITY_H_

#include "standin/core_foundation.h"

struct AXUIElementStandin;
struct AXValueStandin;
typedef const AXUIElementStandin* AXUIElementRef;
typedef const AXValueStandin* AXValueRef;

typedef int32_t AXError;
enum : AXError {
  kAXErrorSuccess = 0,
  kAXErrorFailure = -1,
  kAXErrorIllegalArgument = -2,
  kAXErrorInvalidUIElement = -3,
  kAXErrorAttributeUnsupported = -4,
  kAXErrorNoValue = -5,
  kAXErrorActionUnsupported = -6,
  kAXErrorAPIDisabled = -7,
};

typedef uint32_t AXValueType;
enum : AXValueType { kAXValueCFRangeType = 4 };

// Whether this process may use the accessibility API. `options` may be null;
// this stand-in never prompts the user.
bool AXIsProcessTrustedWithOptions(CFDictionaryRef options);

// The application element of process `pid`, or null when no such process runs.
AXUIElementRef AXUIElementCreateApplication(pid_t pid);

// Copies the attribute's value into `*value` (owned by the caller). Strings,
// elements, range values, booleans and, for "AXChildren", arrays of elements.
// Fails without touching `*value` when the element lacks the attribute.
AXError AXUIElementCopyAttributeValue(AXUIElementRef element, CFStringRef attribute,
                                      CFTypeRef* value);
// Number of values of an array attribute ("AXChildren").
AXError AXUIElementGetAttributeValueCount(AXUIElementRef element, CFStringRef attribute,
                                          CFIndex* count);
// Copies up to `max_values` values of an array attribute starting at `index`.
AXError AXUIElementCopyAttributeValues(AXUIElementRef element, CFStringRef attribute, CFIndex index,
                                       CFIndex max_values, CFArrayRef* values);
// Writes an attribute: strings to "AXValue" or "AXTitle", a range value to
// "AXSelectedTextRange" (a negative location or length is refused), booleans.
AXError AXUIElementSetAttributeValue(AXUIElementRef element, CFStringRef attribute,
                                     CFTypeRef value);
// Copies the names of the actions the element offers.
AXError AXUIElementCopyActionNames(AXUIElementRef element, CFArrayRef* names);
AXError AXUIElementPerformAction(AXUIElementRef element, CFStringRef action);

// A range value made from the CFRange that `value` points to.
AXValueRef AXValueCreate(AXValueType type, const void* value);
// Stores the value in `*value` when it is of `type`; false otherwise.
bool AXValueGetValue(AXValueRef value, AXValueType type, void* out);

#endif  // ORVANE_STANDIN_ACCESSIBILITY_H_
