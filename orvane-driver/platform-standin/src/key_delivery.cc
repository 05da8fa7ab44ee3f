/*
 * Applies a key press to the text element that has focus, changing the shared desktop state
 * directly. The element's value is converted to UTF-16 first, so selection offsets index UTF-16
 * units. A copy is tried before the arrows, and each arrow then either extends the selection from
 * its fixed anchor or leaves a bare caret.
 */
#include "key_delivery.h"

#include <algorithm>

#include "standin/desktop.h"
#include "standin/quartz_events.h"

namespace standin {

namespace {

// The four codes are consecutive, which lets DeliverKeyDown recognise an arrow with one range
// test.
constexpr uint16_t kLeftArrow = 123, kRightArrow = 124, kDownArrow = 125, kUpArrow = 126;

ElementPtr FocusedElementOfActiveApplication() {
  Desktop& desktop = TheDesktop();
  for (const Process& process : desktop.processes) {
    if (!process.active) continue;
    auto focused = process.application->attributes.find("AXFocusedUIElement");
    // The first active process settles the search: without a focused element there, no later
    // process is tried.
    if (focused == process.application->attributes.end()) return nullptr;
    return focused->second.element;
  }
  return nullptr;
}

long LineStart(const std::u16string& text, long position) {
  while (position > 0 && text[position - 1] != u'\n') --position;
  return position;
}

long LineEnd(const std::u16string& text, long position) {
  long size = static_cast<long>(text.size());
  while (position < size && text[position] != u'\n') ++position;
  return position;
}

// Where a key moves the moving end of the selection from `focus`.
long MovedFocus(const std::u16string& text, long focus, uint16_t keycode, uint64_t flags) {
  long size = static_cast<long>(text.size());
  bool command = flags & kCGEventFlagMaskCommand;
  bool option = flags & kCGEventFlagMaskAlternate;
  switch (keycode) {
    case kLeftArrow: return command ? LineStart(text, focus) : std::max(0L, focus - 1);
    case kRightArrow: return command ? LineEnd(text, focus) : std::min(size, focus + 1);
    // In "ab\ncd", Option-Up from 5 gives 3, the start of that line. From 3, already a start, it
    // steps back over the newline to 2 and gives 0.
    case kUpArrow:
      if (command) return 0;
      if (option)
        return LineStart(text, LineStart(text, focus) == focus ? std::max(0L, focus - 1) : focus);
      return focus;
    // Mirrors the up case: in "ab\ncd", Option-Down from 2 steps over the newline to 3 and gives
    // 5.
    case kDownArrow:
      if (command) return size;
      if (option)
        return LineEnd(text, LineEnd(text, focus) == focus ? std::min(size, focus + 1) : focus);
      return focus;
    default: return focus;
  }
}

uint16_t KeycodeTyping(char16_t character) {
  // Searching the desktop's current layout makes the copy shortcut follow the character, not a
  // fixed key position.
  const auto& plain = TheDesktop().layout.keys[KeyboardLayout::kPlain];
  for (size_t code = 0; code < plain.size(); ++code) {
    if (plain[code] == std::u16string(1, character)) return static_cast<uint16_t>(code);
  }
  return 0xFFFF;
}

}  // namespace

void DeliverKeyDown(uint16_t keycode, uint64_t flags) {
  ElementPtr field = FocusedElementOfActiveApplication();
  if (!field || !field->selection) return;
  std::optional<std::string> value = field->GetString("AXValue");
  if (!value) return;
  std::u16string text = ToUtf16(*value);
  Selection& selection = *field->selection;
  long start = std::min(selection.anchor, selection.focus);
  long end = std::max(selection.anchor, selection.focus);

  if (keycode == KeycodeTyping(u'c') && (flags & kCGEventFlagMaskCommand)) {
    // Returning here keeps the previous pasteboard contents when nothing is selected.
    if (start == end) return;
    TheDesktop().pasteboard = {ToUtf8(text.substr(start, end - start))};
    return;
  }
  if (keycode < kLeftArrow || keycode > kUpArrow) return;
  if (flags & kCGEventFlagMaskShift) {
    selection.focus = MovedFocus(text, selection.focus, keycode, flags);
    return;
  }
  long caret;
  // An unmodified left or right arrow collapses a selection to its edge instead of moving past it:
  // with 2 to 5 selected, left gives 2 and right gives 5, whichever end is the anchor.
  if (start != end && flags == 0 && (keycode == kLeftArrow || keycode == kRightArrow)) {
    caret = keycode == kLeftArrow ? start : end;
  } else {
    caret = MovedFocus(text, selection.focus, keycode, flags);
  }
  selection = Selection{caret, caret};
}

}  // namespace standin
