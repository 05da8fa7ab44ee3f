#include "mac_editor_state.h"

#include <unistd.h>

#include "mac_applications.h"
#include "mac_elements.h"
#include "mac_input.h"
#include "mac_multi_line_text.h"
#include "mac_strings.h"
#include "standin/appkit.h"

namespace driver {

namespace {

// Takes a copy because ToLower changes its argument in place. The name is a bundle path, so a
// match anywhere in it counts, as in "/applications/slack.app".
bool IsChatApplication(std::string name) {
  ToLower(name);
  return name.find("slack") != std::string::npos;
}

// The string of the pasteboard's first item (nil when it holds none), or
// false when the pasteboard has no items.
bool FirstPasteboardString(NSPasteboard* pasteboard, NSString*& string) {
  NSArray* items = NSPasteboard_pasteboardItems(pasteboard);
  // `string` is left untouched here, so the caller's initial value survives an empty pasteboard.
  if (NSArray_count(items) == 0) return false;
  string = NSPasteboardItem_stringForType((NSPasteboardItem*)NSArray_objectAtIndex(items, 0),
                                          NSPasteboardTypeString);
  return true;
}

// Puts the string the pasteboard held before the reading back.
void RestorePasteboard(NSPasteboard* pasteboard, NSString* previous) {
  if (previous != nullptr)
    NSPasteboard_setString_forType(pasteboard, previous, NSPasteboardTypeString);
}

// Gives the application in front time to act on the keys; without it the pasteboard could be read
// before the copy has arrived.
void Pause() { usleep(kFallbackPause); }

// The element's own "AXValue" when it is a string (owned), else null.
CFStringRef CopyStringValue(AXUIElementRef element) {
  CFTypeRef value = nullptr;
  AXUIElementCopyAttributeValue(element, CFSTR("AXValue"), &value);
  // The attribute may hold another type, such as a number, which string functions cannot take, so
  // the type is tested before the cast.
  if (value != nullptr && CFGetTypeID(value) != CFStringGetTypeID()) {
    CFRelease(value);
    return nullptr;
  }
  return static_cast<CFStringRef>(value);
}

CFIndex ChildCount(AXUIElementRef element) {
  CFIndex count = 0;
  // A failed count is treated as no children, and the element's own value is read instead.
  if (AXUIElementGetAttributeValueCount(element, CFSTR("AXChildren"), &count) != kAXErrorSuccess) {
    return 0;
  }
  return count;
}

void ReadMultiLineField(AXUIElementRef field, AXValueRef range, EditorStateResult& result) {
  CFStringRef lines = GetLines(field);
  // Converted while `lines` is still owned; the reference is dropped right after.
  MultiLineText text = MultiLineTextOf((NSString*)lines);
  if (lines != nullptr) CFRelease(lines);
  result.text = text.utf8;
  CFRange selected;
  if (range != nullptr && AXValueGetValue(range, kAXValueCFRangeType, &selected)) {
    // The reported location is mapped onto the joined text, while ReadPlainField takes it as it
    // comes. If no range can be read, the cursor keeps its default.
    result.cursor = MultiLineCursor(text.units, selected.location);
  }
}

void ReadPlainField(AXUIElementRef field, AXValueRef range, EditorStateResult& result) {
  result.text = GetTitle(field);
  CFRange selected;
  if (range != nullptr && AXValueGetValue(range, kAXValueCFRangeType, &selected)) {
    result.cursor = static_cast<int32_t>(selected.location);
  }
}

}  // namespace

AXUIElementRef CreateActiveTextFieldRef() {
  int32_t pid = GetActivePid();
  if (pid == -1) return nullptr;
  AXUIElementRef application = AXUIElementCreateApplication(pid);
  if (application == nullptr) return nullptr;
  // Asks Electron applications to expose their accessibility tree, so it has to come before the
  // focused element is requested. The result is ignored because other applications may not know
  // the attribute.
  AXUIElementSetAttributeValue(application, CFSTR("AXManualAccessibility"), kCFBooleanTrue);
  CFTypeRef focused = nullptr;
  AXUIElementCopyAttributeValue(application, CFSTR("AXFocusedUIElement"), &focused);
  CFRelease(application);
  if (focused == nullptr) return nullptr;
  auto field = static_cast<AXUIElementRef>(focused);
  std::string role = GetRoleDescription(field);
  // Other roles are turned away, so the caller gets either a text field that it must release or
  // null.
  if (role != "text field" && role != "text entry area") {
    CFRelease(field);
    return nullptr;
  }
  return field;
}

EditorStateResult GetEditorState() {
  EditorStateResult result;
  if (!IsAccessibilityTrusted()) return result;
  AXUIElementRef field = CreateActiveTextFieldRef();
  if (field == nullptr) return result;
  CFTypeRef range = nullptr;
  AXUIElementCopyAttributeValue(field, CFSTR("AXSelectedTextRange"), &range);
  std::string active_app = GetActiveApplication();
  // Both tests are needed: a plain "text field" in the chat application is still read by its
  // title.
  if (IsChatApplication(active_app) && GetRoleDescription(field) == "text entry area") {
    if (ActiveApplicationIsSandboxed()) {
      if (range != nullptr) CFRelease(range);
      CFRelease(field);
      return result;
    }
    ReadMultiLineField(field, static_cast<AXValueRef>(range), result);
  } else {
    ReadPlainField(field, static_cast<AXValueRef>(range), result);
  }
  // Reached even without a readable range; the text then counts as read and the cursor stays at
  // its default.
  result.error = false;
  if (range != nullptr) CFRelease(range);
  CFRelease(field);
  return result;
}

// Each child gives one line, and a "list" child is expanded by recursion: children "a", a list of
// "b" and "c", and "d" give "a\nb\nc\nd". An element without children gives its own value. The
// caller releases the result.
CFStringRef GetLines(AXUIElementRef element) {
  if (element == nullptr) return nullptr;
  if (ChildCount(element) == 0) return CopyStringValue(element);
  CFArrayRef children = CreateChildrenArray(element);
  if (children == nullptr) return nullptr;
  CFMutableArrayRef lines = CFArrayCreateMutable(kCFAllocatorDefault, 0, &kCFTypeArrayCallBacks);
  for (CFIndex i = 0; i < CFArrayGetCount(children); ++i) {
    auto child = static_cast<AXUIElementRef>(CFArrayGetValueAtIndex(children, i));
    CFStringRef line;
    if (GetRoleDescription(child) == "list") {
      line = GetLines(child);
    } else {
      CFMutableArrayRef text_children =
          CFArrayCreateMutable(kCFAllocatorDefault, 0, &kCFTypeArrayCallBacks);
      line = GetLineText(child, text_children);
      CFRelease(text_children);
    }
    // A child without text still takes up a line, so "x", nothing and "y" become "x\n\ny". The
    // array retains what it is given, hence the release that follows.
    CFArrayAppendValue(lines, line != nullptr ? line : CFSTR(""));
    if (line != nullptr) CFRelease(line);
  }
  CFStringRef joined = CFStringCreateByCombiningStrings(kCFAllocatorDefault, lines, CFSTR("\n"));
  CFRelease(lines);
  CFRelease(children);
  return joined;
}

// `text_children` is shared by the whole recursion and collects the leaf strings in order. Each
// level returns everything gathered so far, and only the outermost result matters: for leaves
// "Hel" and "lo" the inner calls return "Hel" and "Hello", both discarded, and the outer call
// returns "Hello".
CFStringRef GetLineText(AXUIElementRef element, CFMutableArrayRef text_children) {
  if (element == nullptr) return nullptr;
  if (ChildCount(element) == 0) {
    CFStringRef value = CopyStringValue(element);
    if (value != nullptr) {
      CFArrayAppendValue(text_children, value);
      CFRelease(value);
    }
  } else if (CFArrayRef children = CreateChildrenArray(element)) {
    for (CFIndex i = 0; i < CFArrayGetCount(children); ++i) {
      CFStringRef discarded = GetLineText(
          static_cast<AXUIElementRef>(CFArrayGetValueAtIndex(children, i)), text_children);
      if (discarded != nullptr) CFRelease(discarded);
    }
    CFRelease(children);
  }
  return CFStringCreateByCombiningStrings(kCFAllocatorDefault, text_children, CFSTR(""));
}

EditorStateResult GetEditorStateFallback(bool paragraph) {
  EditorStateResult result;
  NSPasteboard* pasteboard = NSPasteboard_generalPasteboard();
  NSString* previous = (NSString*)CFSTR("");
  FirstPasteboardString(pasteboard, previous);
  // Declaring the types drops the old contents, so what is read after the copy cannot be the
  // earlier string.
  NSPasteboard_declareTypes_owner(pasteboard, NSArray_arrayWithObject(NSPasteboardTypeString),
                                  nullptr);

  if (paragraph) {
    // Extends the selection from the cursor back to the paragraph's start; the other branch goes
    // to the start of the line and then of the document.
    PressKey("up", {"option", "shift"});
  } else {
    PressKey("left", {"command", "shift"});
    Pause();
    PressKey("up", {"command", "shift"});
  }
  Pause();
  PressKey("c", {"command"});
  Pause();
  // Collapses the selection to its right end, where the cursor was, so that the second half starts
  // there.
  PressKey("right", {});
  Pause();
  NSString* left = nullptr;
  if (!FirstPasteboardString(pasteboard, left)) {
    RestorePasteboard(pasteboard, previous);
    return result;
  }

  if (paragraph) {
    PressKey("down", {"option", "shift"});
  } else {
    PressKey("right", {"command", "shift"});
    Pause();
    PressKey("down", {"command", "shift"});
  }
  Pause();
  PressKey("c", {"command"});
  Pause();
  // Collapses the second selection to its left end, which puts the cursor back where it started.
  PressKey("left", {});
  NSString* right = nullptr;
  if (!FirstPasteboardString(pasteboard, right)) {
    RestorePasteboard(pasteboard, previous);
    return result;
  }

  RestorePasteboard(pasteboard, previous);
  // The halves meet at the cursor: "ab" and "cd" give the text "abcd" with cursor 2. The length
  // counts UTF-16 units, so an emoji outside the basic plane counts as 2.
  result.text = StringToUtf8(NSString_stringWithFormat((NSString*)CFSTR("%@%@"), left, right));
  result.cursor = static_cast<int32_t>(NSString_length(left));
  result.error = false;
  return result;
}

void SetEditorState(const std::string& text, int32_t cursor, int32_t cursor_end) {
  if (!IsAccessibilityTrusted()) return;
  AXUIElementRef field = CreateActiveTextFieldRef();
  if (field == nullptr) return;
  CFStringRef string =
      CFStringCreateWithCString(kCFAllocatorDefault, text.c_str(), kCFStringEncodingUTF8);
  if (string == nullptr) {
    CFRelease(field);
    return;
  }
  CFTypeRef existing = nullptr;
  AXUIElementCopyAttributeValue(field, CFSTR("AXValue"), &existing);
  bool has_value = existing != nullptr;
  if (has_value) CFRelease(existing);
  AXUIElementSetAttributeValue(field, has_value ? CFSTR("AXValue") : CFSTR("AXTitle"), string);

  CFIndex length = cursor_end > 0 ? CFIndex{cursor_end} - cursor : 0;
  CFRange selection{cursor, length};
  AXValueRef range = AXValueCreate(kAXValueCFRangeType, &selection);
  AXUIElementSetAttributeValue(field, CFSTR("AXSelectedTextRange"), range);
  CFRelease(field);
  CFRelease(string);
  CFRelease(range);
}

}  // namespace driver
