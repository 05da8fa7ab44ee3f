/*
 * Turns key, modifier and button names into Quartz events posted at the HID event tap. PressKey
 * goes through ToggleKey, which asks GetVirtualKeyAndModifiers for a code and adds the modifiers
 * the layout needs to the caller's own. Button calls first read the pointer through
 * GetMouseLocation, so their events land where it already is. No state is kept between calls, and
 * each platform object created or copied here is released by the function that obtained it.
 */
#include "mac_input.h"

#include <unistd.h>

#include <algorithm>
#include <limits>

#include "mac_strings.h"
#include "standin/appkit.h"
#include "standin/quartz_events.h"
#include "standin/text_input_sources.h"

namespace driver {

namespace {

constexpr useconds_t kKeyEventPause = 8000;
constexpr useconds_t kPointerMovePause = 100000;
constexpr UniCharCount kMaxTranslatedUnits = 4;

struct KeyName {
  const char* name;
  uint16_t keycode;
};

// Searched from the top with exact, case-sensitive comparison. "\n", "\t" and " " are entries too,
// so they get their code without a layout search.
constexpr KeyName kKeyNames[] = {
    {"enter", 36},    {"\n", 36},
    {"return", 36},   {"tab", 48},
    {"\t", 48},       {"space", 49},
    {" ", 49},        {"backspace", 51},
    {"delete", 51},   {"forwarddelete", 117},
    {"escape", 53},   {"command", 55},
    {"cmd", 55},      {"commandOrControl", 55},
    {"caps", 57},     {"shift", 56},
    {"option", 58},   {"alt", 58},
    {"control", 59},  {"ctrl", 59},
    {"function", 63}, {"fn", 63},
    {"home", 115},    {"pageup", 116},
    {"end", 119},     {"pagedown", 121},
    {"left", 123},    {"right", 124},
    {"down", 125},    {"up", 126},
    {"f1", 122},      {"f2", 120},
    {"f3", 99},       {"f4", 118},
    {"f5", 96},       {"f6", 97},
    {"f7", 98},       {"f8", 100},
    {"f9", 101},      {"f10", 109},
    {"f11", 103},     {"f12", 111},
};

struct ModifierName {
  std::vector<const char*> names;
  CGEventFlags flag;
};

const ModifierName kModifierNames[] = {
    {{"shift"}, kCGEventFlagMaskShift},
    {{"control", "ctrl"}, kCGEventFlagMaskControl},
    {{"alt", "option"}, kCGEventFlagMaskAlternate},
    {{"command", "cmd", "commandOrControl"}, kCGEventFlagMaskCommand},
    {{"function", "fn"}, kCGEventFlagMaskSecondaryFn},
};

// Layout search passes in order: (shift, altgr).
constexpr std::pair<bool, bool> kLayoutPasses[] = {
    {false, false}, {false, true}, {true, false}, {true, true}};

struct MouseButtonEvents {
  CGEventType down;
  CGEventType up;
  CGMouseButton button;
};

MouseButtonEvents EventsOfButton(const std::string& button) {
  if (button == "left") return {kCGEventLeftMouseDown, kCGEventLeftMouseUp, kCGMouseButtonLeft};
  return {kCGEventRightMouseDown, kCGEventRightMouseUp, kCGMouseButtonRight};
}

bool FindKeyName(const std::string& key, uint16_t& keycode) {
  for (const KeyName& entry : kKeyNames) {
    if (key == entry.name) {
      keycode = entry.keycode;
      return true;
    }
  }
  return false;
}

// Whether `code` under the pass's modifiers types exactly `key`.
bool LayoutCodeTypes(const UCKeyboardLayout* layout, UInt16 code, bool shift, bool altgr,
                     const std::string& key) {
  // Dead-key state starts at zero for each code, so a dead key tried earlier cannot combine with
  // this one.
  UInt32 keys_down = 0;
  UniChar units[kMaxTranslatedUnits] = {};
  UniCharCount length = 0;
  // UCKeyTranslate takes the Carbon modifier bits shifted right by eight: Shift becomes 2, Option
  // 8, both together 10.
  UInt32 modifier_state = (shift ? shiftKey >> 8 : 0) | (altgr ? optionKey >> 8 : 0);
  OSStatus status =
      UCKeyTranslate(layout, code, kUCKeyActionDisplay, modifier_state, LMGetKbdType(), 0,
                     &keys_down, kMaxTranslatedUnits, &length, units);
  if (status != noErr || length == 0) return false;
  // Only the first UTF-16 unit is compared. Outside the basic plane that is half of a surrogate
  // pair, which has no UTF-8 form, so StringToUtf8 gives an empty string and the non-empty key
  // cannot match.
  CFStringRef first_unit = CFStringCreateWithCharacters(kCFAllocatorDefault, units, 1);
  bool matches = StringToUtf8((NSString*)first_unit) == key;
  CFRelease(first_unit);
  return matches;
}

// Ors together the flag of every row with at least one given name, so synonyms add nothing: "ctrl"
// with "control" is still the one Control flag. Unknown names are ignored.
CGEventFlags FlagsOfModifiers(const std::vector<std::string>& modifiers) {
  CGEventFlags flags = 0;
  for (const ModifierName& row : kModifierNames) {
    bool named = std::any_of(modifiers.begin(), modifiers.end(), [&](const std::string& given) {
      return std::any_of(row.names.begin(), row.names.end(),
                         [&](const char* name) { return given == name; });
    });
    if (named) flags |= row.flag;
  }
  return flags;
}

// Drops the fraction toward zero, so -10.7 becomes -10. Out-of-range values are clamped first,
// because casting them would be undefined behaviour.
int32_t TruncateToInt32(double value) {
  constexpr double kLowest = std::numeric_limits<int32_t>::min();
  constexpr double kHighest = std::numeric_limits<int32_t>::max();
  // The negated comparison also catches NaN, which fails every ordered comparison and must not
  // reach the cast.
  if (!(value >= kLowest)) return std::numeric_limits<int32_t>::min();
  if (value > kHighest) return std::numeric_limits<int32_t>::max();
  return static_cast<int32_t>(value);
}

void PostButtonEvent(CGEventType type, CGMouseButton button) {
  MouseLocation where = GetMouseLocation();
  CGEventRef event =
      CGEventCreateMouseEvent(nullptr, type, CGPoint{double(where.x), double(where.y)}, button);
  CGEventPost(kCGHIDEventTap, event);
  CFRelease(event);
}

}  // namespace

VirtualKey GetVirtualKeyAndModifiers(const std::string& key) {
  // An empty key must stop here: a layout unit without a UTF-8 form also converts to an empty
  // string and would match it.
  if (key.empty()) return {kNoKeyCode, false, false};
  uint16_t named_code = 0;
  bool named = FindKeyName(key, named_code);
  // This copy is owned here and released on each return path. The layout data is only borrowed
  // from it, so the source must outlive the search.
  TISInputSourceRef source = TISCopyCurrentKeyboardInputSource();
  auto layout_data =
      static_cast<CFDataRef>(TISGetInputSourceProperty(source, kTISPropertyUnicodeKeyLayoutData));
  if (named) {
    CFRelease(source);
    return {named_code, false, false};
  }
  if (layout_data != nullptr) {
    auto layout = reinterpret_cast<const UCKeyboardLayout*>(CFDataGetBytePtr(layout_data));
    for (auto [shift, altgr] : kLayoutPasses) {
      for (UInt16 code = 0; code < 128; ++code) {
        if (LayoutCodeTypes(layout, code, shift, altgr, key)) {
          CFRelease(source);
          return {code, shift, altgr};
        }
      }
    }
  }
  CFRelease(source);
  return {kNoKeyCode, false, false};
}

void ToggleKey(const std::string& key, const std::vector<std::string>& modifiers, bool down) {
  // Layout modifiers join a copy of the list as ordinary names, so "A" found under Shift gets the
  // Shift flag even when the caller passes none.
  std::vector<std::string> adjusted_modifiers = modifiers;
  VirtualKey virtual_key = GetVirtualKeyAndModifiers(key);
  if (virtual_key.shift) adjusted_modifiers.push_back("shift");
  if (virtual_key.altgr) adjusted_modifiers.push_back("option");

  CGEventSourceRef source = CGEventSourceCreate(kCGEventSourceStateHIDSystemState);
  CGEventRef event = CGEventCreateKeyboardEvent(source, virtual_key.keycode, down);
  if (virtual_key.keycode == kNoKeyCode && !key.empty()) {
    NSString* text = NSString_stringWithFormat((NSString*)CFSTR("%c"), key[0]);
    if (NSString_length(text) > 0) {
      UniChar unit = NSString_characterAtIndex(text, 0);
      CGEventKeyboardSetUnicodeString(event, 1, &unit);
    }
  }
  // Clears flags the event may have taken over from its source, such as a modifier held on the
  // real keyboard, before the wanted ones are set.
  CGEventSetFlags(event, 0);
  if (down) CGEventSetFlags(event, CGEventGetFlags(event) | FlagsOfModifiers(adjusted_modifiers));
  CGEventPost(kCGHIDEventTap, event);
  CFRelease(source);
  CFRelease(event);
  usleep(kKeyEventPause);
}

void PressKey(const std::string& key, const std::vector<std::string>& modifiers) {
  ToggleKey(key, modifiers, true);
  ToggleKey(key, modifiers, false);
}

void Click(const std::string& button, int32_t count) {
  MouseButtonEvents events = EventsOfButton(button);
  // Read once: every click of the series reuses this position and the same event object, with only
  // type and click state changed between posts.
  MouseLocation where = GetMouseLocation();
  CGEventRef event = CGEventCreateMouseEvent(
      nullptr, events.down, CGPoint{double(where.x), double(where.y)}, events.button);
  CGEventPost(kCGHIDEventTap, event);
  CGEventSetType(event, events.up);
  CGEventPost(kCGHIDEventTap, event);
  // Starts at 2 because the pair above is already the first click; a count of 1, 0 or less
  // therefore still clicks once.
  for (int32_t click = 2; click <= count; ++click) {
    CGEventSetIntegerValueField(event, kCGMouseEventClickState, click);
    CGEventSetType(event, events.down);
    CGEventPost(kCGHIDEventTap, event);
    CGEventSetType(event, events.up);
    CGEventPost(kCGHIDEventTap, event);
  }
  CFRelease(event);
}

void MouseDown(const std::string& button) {
  MouseButtonEvents events = EventsOfButton(button);
  PostButtonEvent(events.down, events.button);
}

void MouseUp(const std::string& button) {
  MouseButtonEvents events = EventsOfButton(button);
  PostButtonEvent(events.up, events.button);
}

void SetMouseLocation(int32_t x, int32_t y) {
  CGEventRef event = CGEventCreateMouseEvent(nullptr, kCGEventMouseMoved,
                                             CGPoint{double(x), double(y)}, kCGMouseButtonLeft);
  CGEventPost(kCGHIDEventTap, event);
  CFRelease(event);
  usleep(kPointerMovePause);
}

MouseLocation GetMouseLocation() {
  double x = NSEvent_mouseLocation().x;
  NSScreen* smallest_screen = NSScreen_mainScreen();
  NSArray* screens = NSScreen_screens();
  for (NSUInteger i = 0; i < NSArray_count(screens); ++i) {
    auto* screen = (NSScreen*)NSArray_objectAtIndex(screens, i);
    if (NSScreen_frame(smallest_screen).size.height >= NSScreen_frame(screen).size.height) {
      smallest_screen = screen;
    }
  }
  double y = NSEvent_mouseLocation().y;
  // AppKit counts y upwards from the bottom, so it is subtracted from the height: 700 on a
  // 900-point screen becomes 200.
  if (smallest_screen != nullptr) y = NSScreen_frame(smallest_screen).size.height - y;
  return {TruncateToInt32(x), TruncateToInt32(y)};
}

}  // namespace driver
