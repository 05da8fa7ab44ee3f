// The editor state of the focused text field: its text and cursor, read
// through accessibility or through the pasteboard, and written back.
#ifndef ORVANE_DRIVER_MAC_EDITOR_STATE_H_
#define ORVANE_DRIVER_MAC_EDITOR_STATE_H_

#include <cstdint>
#include <string>

#include "standin/accessibility.h"

namespace driver {

struct EditorStateResult {
  std::string text;    // UTF-8
  int32_t cursor = 0;  // UTF-16 units into the text
  bool error = true;   // true until a reader succeeds
};

// Pause between the steps of the pasteboard reader, in microseconds.
constexpr unsigned kFallbackPause = 30000;

// Reads the focused text field through accessibility. The message box of the
// chat application (name containing "slack", a "text entry area") is read
// line by line, with the cursor moved past the line breaks the range skips;
// it gives an error when that application is sandboxed. Error without trust
// or a focused text field.
EditorStateResult GetEditorState();

// Reads the text around the cursor by selecting it with keys and copying it
// through the general pasteboard: to the start of the paragraph and then to
// its end (`paragraph`), else of the whole text. Restores the pasteboard's
// earlier string. Error when a copy leaves the pasteboard empty.
EditorStateResult GetEditorStateFallback(bool paragraph);

// Writes `text` to the focused field ("AXValue", or "AXTitle" for a field
// without a value) and selects from `cursor` to `cursor_end` (a caret at
// `cursor` when `cursor_end` is 0 or less). Does nothing without trust or a
// focused text field.
void SetEditorState(const std::string& text, int32_t cursor, int32_t cursor_end);

// The active application's focused element when it is a "text field" or a
// "text entry area", owned by the caller; else null.
AXUIElementRef CreateActiveTextFieldRef();

// The lines of a multi-line element joined with line feeds (owned), or null:
// a childless element's own "AXValue"; else one line per child, a "list"
// child contributing its own lines.
CFStringRef GetLines(AXUIElementRef element);

// The values of all leaves below `element`, depth first, appended to
// `text_children`; returns the whole of `text_children` joined (owned), or
// null for no element.
CFStringRef GetLineText(AXUIElementRef element, CFMutableArrayRef text_children);

}  // namespace driver

#endif  // ORVANE_DRIVER_MAC_EDITOR_STATE_H_
