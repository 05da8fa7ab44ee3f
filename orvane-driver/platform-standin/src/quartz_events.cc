// Synthetic events: each post is logged on the desktop and takes effect there
// (pointer moves, key presses reaching the focused text element).
#include "standin/quartz_events.h"

#include <algorithm>

#include "key_delivery.h"
#include "object.h"

using standin::As;

struct CGEventSourceStandin : StandinObject {
  explicit CGEventSourceStandin(CGEventSourceStateID id)
      : StandinObject(kEventSourceTypeId), state(id) {}
  CGEventSourceStateID state;
};

// The fields have the same type as a log entry, so posting can copy them in one step.
struct CGEventStandin : StandinObject {
  CGEventStandin() : StandinObject(kEventTypeId) {}
  standin::PostedEvent fields;
};

const CFStringRef kCGWindowOwnerPID = CFSTR("kCGWindowOwnerPID");

namespace {

CGEventStandin* EventOf(CGEventRef event) { return As<CGEventStandin>(event, kEventTypeId); }

// Copies the source's state into the event, so the event does not depend on the source afterwards.
// The caller owns the returned reference.
CGEventStandin* NewEvent(CGEventSourceRef source) {
  auto* event = new CGEventStandin();
  if (source != nullptr) {
    event->fields.has_source = true;
    event->fields.source_state = As<CGEventSourceStandin>(source, kEventSourceTypeId)->state;
  }
  return event;
}

}  // namespace

CGEventSourceRef CGEventSourceCreate(CGEventSourceStateID state) {
  return new CGEventSourceStandin(state);
}

CGEventRef CGEventCreateKeyboardEvent(CGEventSourceRef source, CGKeyCode keycode, bool key_down) {
  CGEventStandin* event = NewEvent(source);
  event->fields.type = key_down ? kCGEventKeyDown : kCGEventKeyUp;
  event->fields.keycode = keycode;
  return event;
}

void CGEventKeyboardSetUnicodeString(CGEventRef event, UniCharCount length, const UniChar* text) {
  // Replaces earlier text with a copy of at most 20 units: a length of 25 keeps the first 20.
  EventOf(event)->fields.text.assign(text, text + std::min<UniCharCount>(length, 20));
}

CGEventRef CGEventCreateMouseEvent(CGEventSourceRef source, CGEventType type, CGPoint position,
                                   CGMouseButton button) {
  CGEventStandin* event = NewEvent(source);
  event->fields.type = type;
  event->fields.x = position.x;
  event->fields.y = position.y;
  event->fields.button = button;
  // A new mouse event counts as a single click until CGEventSetIntegerValueField sets another
  // number.
  event->fields.click_state = 1;
  return event;
}

void CGEventSetType(CGEventRef event, CGEventType type) { EventOf(event)->fields.type = type; }

void CGEventSetFlags(CGEventRef event, CGEventFlags flags) { EventOf(event)->fields.flags = flags; }

CGEventFlags CGEventGetFlags(CGEventRef event) { return EventOf(event)->fields.flags; }

void CGEventSetIntegerValueField(CGEventRef event, CGEventField field, int64_t value) {
  // Other fields are ignored, and for them the event handle is not even looked at.
  if (field == kCGMouseEventClickState) EventOf(event)->fields.click_state = value;
}

void CGEventPost(CGEventTapLocation tap, CGEventRef event) {
  // Works on a copy, so the caller can change the event and post it again without altering what
  // was logged. The tap is recorded in the copy only.
  standin::PostedEvent posted = EventOf(event)->fields;
  posted.tap = tap;
  standin::Desktop& desktop = standin::TheDesktop();
  // Logged before it takes effect, whatever its type, so events with no effect appear too.
  desktop.events.push_back(posted);
  if (posted.type == kCGEventMouseMoved) {
    // The event's y is measured down from the top of the first screen, the stored pointer's up
    // from its bottom: with a height of 900, y 100 becomes 800. Without a screen there is nothing
    // to flip against and y is kept.
    double primary_height = desktop.screens.empty() ? 0 : desktop.screens[0].height;
    desktop.pointer_x = posted.x;
    desktop.pointer_y = desktop.screens.empty() ? posted.y : primary_height - posted.y;
  } else if (posted.type == kCGEventKeyDown) {
    // Only the key code and flags are passed on; text set on the event stays in the log. A key-up
    // has no effect beyond being logged.
    standin::DeliverKeyDown(posted.keycode, posted.flags);
  }
}

// Null means that the list is unavailable or was asked for relative to a window, whereas an empty
// array means that no window passed the filters. The caller owns the array.
CFArrayRef CGWindowListCopyWindowInfo(CGWindowListOption option, CGWindowID relative_to) {
  const standin::Desktop& desktop = standin::TheDesktop();
  if (!desktop.window_list_available || relative_to != kCGNullWindowID) return nullptr;
  auto* list = new CFArrayStandin();
  for (const standin::Window& window : desktop.windows) {
    // The two filters are independent, so with both options set a window must pass both.
    if ((option & kCGWindowListOptionOnScreenOnly) && !window.on_screen) continue;
    if ((option & kCGWindowListExcludeDesktopElements) && window.desktop_element) continue;
    auto* entry = new CFDictionaryStandin();
    auto* owner = new CFNumberStandin(window.owner);
    entry->Set(kCGWindowOwnerPID, owner);
    // Set has retained the number, so the creation reference is dropped here, and likewise for the
    // entry after Append. Releasing the list then frees everything in it.
    CFRelease(owner);
    list->Append(entry);
    CFRelease(entry);
  }
  return list;
}
