// Stand-in for the platform's event services: synthetic keyboard and mouse
// events posted to the window server, and the on-screen window list.
#ifndef ORVANE_STANDIN_QUARTZ_EVENTS_H_
#define ORVANE_STANDIN_QUARTZ_EVENTS_H_

#include "standin/core_foundation.h"

struct CGEventStandin;
struct CGEventSourceStandin;
typedef CGEventStandin* CGEventRef;
typedef CGEventSourceStandin* CGEventSourceRef;

typedef double CGFloat;
struct CGPoint {
  CGFloat x;
  CGFloat y;
};

typedef uint16_t CGKeyCode;
typedef uint64_t CGEventFlags;
typedef uint32_t CGEventType;
typedef uint32_t CGMouseButton;
typedef uint32_t CGEventField;
typedef uint32_t CGEventTapLocation;
typedef int32_t CGEventSourceStateID;
typedef uint32_t CGWindowListOption;
typedef uint32_t CGWindowID;

enum : CGEventSourceStateID { kCGEventSourceStateHIDSystemState = 1 };
enum : CGEventTapLocation { kCGHIDEventTap = 0 };

enum : CGEventType {
  kCGEventLeftMouseDown = 1,
  kCGEventLeftMouseUp = 2,
  kCGEventRightMouseDown = 3,
  kCGEventRightMouseUp = 4,
  kCGEventMouseMoved = 5,
  kCGEventKeyDown = 10,
  kCGEventKeyUp = 11,
};

enum : CGMouseButton { kCGMouseButtonLeft = 0, kCGMouseButtonRight = 1 };
enum : CGEventField { kCGMouseEventClickState = 1 };

enum : CGEventFlags {
  kCGEventFlagMaskShift = 0x20000,
  kCGEventFlagMaskControl = 0x40000,
  kCGEventFlagMaskAlternate = 0x80000,
  kCGEventFlagMaskCommand = 0x100000,
  kCGEventFlagMaskSecondaryFn = 0x800000,
};

enum : CGWindowListOption {
  kCGWindowListOptionOnScreenOnly = 1,
  kCGWindowListExcludeDesktopElements = 16,
};
enum : CGWindowID { kCGNullWindowID = 0 };

// Key of each window entry: the owning process id (a number).
extern const CFStringRef kCGWindowOwnerPID;

CGEventSourceRef CGEventSourceCreate(CGEventSourceStateID state);
// A key-down (`key_down`) or key-up event for `keycode`, with no flags set.
CGEventRef CGEventCreateKeyboardEvent(CGEventSourceRef source, CGKeyCode keycode, bool key_down);
// Sets the text a key event types; at most 20 units are kept.
void CGEventKeyboardSetUnicodeString(CGEventRef event, UniCharCount length, const UniChar* text);
// A mouse event at `position` (global coordinates, origin top left, y downwards).
CGEventRef CGEventCreateMouseEvent(CGEventSourceRef source, CGEventType type, CGPoint position,
                                   CGMouseButton button);
void CGEventSetType(CGEventRef event, CGEventType type);
void CGEventSetFlags(CGEventRef event, CGEventFlags flags);
CGEventFlags CGEventGetFlags(CGEventRef event);
void CGEventSetIntegerValueField(CGEventRef event, CGEventField field, int64_t value);
// Delivers the event as it stands now; the event stays the caller's.
void CGEventPost(CGEventTapLocation tap, CGEventRef event);

// Copies the window list, front to back, as an array of dictionaries; null
// when the window server cannot give one.
CFArrayRef CGWindowListCopyWindowInfo(CGWindowListOption option, CGWindowID relative_to);

#endif  // ORVANE_STANDIN_QUARTZ_EVENTS_H_
