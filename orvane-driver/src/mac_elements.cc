/*
 * Finds the active application's focused window through accessibility and lists or presses the
 * buttons in it. The two services without an element argument check trust, fetch the window, run
 * the recursive overload of the same name on it and release it. The recursion fetches an element's
 * children, asks IsButton about each and goes down only into those that are not buttons. What a
 * Copy or Create call returns is released here or handed to the caller; elements taken out of a
 * children array are borrowed and must not be used after the array is released.
 */
#include "mac_elements.h"

#include <algorithm>
#include <cctype>
#include <optional>

#include "mac_strings.h"
#include "standin/appkit.h"
#include "standin/quartz_events.h"

namespace driver {

namespace {

// The attribute's value when it is a string, as UTF-8.
std::optional<std::string> CopyStringAttribute(AXUIElementRef element, CFStringRef attribute) {
  // The call's status is ignored, so the null start value is what marks an attribute that could
  // not be copied.
  CFTypeRef value = nullptr;
  AXUIElementCopyAttributeValue(element, attribute, &value);
  if (value == nullptr) return std::nullopt;
  std::optional<std::string> text;
  // An attribute may hold a number or another type, and the cast to NSString is valid only for a
  // string.
  if (CFGetTypeID(value) == CFStringGetTypeID()) text = StringToUtf8((NSString*)value);
  CFRelease(value);
  return text;
}

// Children to visit in a button search or listing.
CFIndex SearchedChildCount(CFArrayRef children) {
  // The cap limits the breadth at each level, not the depth of the recursion.
  return std::min(CFArrayGetCount(children), kMaxButtonSearchChildren);
}

}  // namespace

bool IsAccessibilityTrusted() { return AXIsProcessTrustedWithOptions(nullptr); }

int32_t GetActivePid() {
  CFArrayRef windows = CGWindowListCopyWindowInfo(
      kCGWindowListOptionOnScreenOnly | kCGWindowListExcludeDesktopElements, kCGNullWindowID);
  if (windows != nullptr) {
    for (CFIndex i = 0; i < CFArrayGetCount(windows); ++i) {
      auto window = static_cast<CFDictionaryRef>(CFArrayGetValueAtIndex(windows, i));
      auto owner = static_cast<CFNumberRef>(CFDictionaryGetValue(window, kCGWindowOwnerPID));
      int32_t pid = 0;
      // A window without a readable owner is skipped and does not end the search.
      if (owner == nullptr || !CFNumberGetValue(owner, kCFNumberSInt32Type, &pid)) continue;
      // Order and activity both count: with windows owned by 10, 20 and 30, of which 20 and 30 are
      // active, the result is 20.
      if (NSRunningApplication_isActive(
              NSRunningApplication_runningApplicationWithProcessIdentifier(pid))) {
        CFRelease(windows);
        return pid;
      }
    }
    CFRelease(windows);
  }
  // Reached when the window list is null or none of its owners is active.
  NSRunningApplication* frontmost = NSWorkspace_frontmostApplication(NSWorkspace_sharedWorkspace());
  return frontmost == nullptr ? -1 : NSRunningApplication_processIdentifier(frontmost);
}

AXUIElementRef CreateActiveWindowRef() {
  int32_t pid = GetActivePid();
  if (pid == -1) return nullptr;
  AXUIElementRef application = AXUIElementCreateApplication(pid);
  if (application == nullptr) return nullptr;
  CFTypeRef window = nullptr;
  AXUIElementCopyAttributeValue(application, CFSTR("AXFocusedWindow"), &window);
  // The copied window holds its own reference, so the application can be released first.
  CFRelease(application);
  return static_cast<AXUIElementRef>(window);
}

CFArrayRef CreateChildrenArray(AXUIElementRef element) {
  if (element == nullptr) return nullptr;
  CFIndex count = 0;
  // The ranged copy below needs a length, so the count is fetched first.
  if (AXUIElementGetAttributeValueCount(element, CFSTR("AXChildren"), &count) != kAXErrorSuccess) {
    return nullptr;
  }
  CFArrayRef children = nullptr;
  if (AXUIElementCopyAttributeValues(element, CFSTR("AXChildren"), 0, count, &children) !=
      kAXErrorSuccess) {
    return nullptr;
  }
  return children;
}

std::string GetRawTitle(AXUIElementRef element) {
  if (element == nullptr) return "";
  // Tests whether a string is present, not whether it has text, so an empty value hides the title.
  if (std::optional<std::string> value = CopyStringAttribute(element, CFSTR("AXValue"))) {
    return *value;
  }
  return CopyStringAttribute(element, CFSTR("AXTitle")).value_or("");
}

std::string GetTitle(AXUIElementRef element) {
  std::string title = GetRawTitle(element);
  if (!title.empty() || element == nullptr) return title;
  CFArrayRef children = CreateChildrenArray(element);
  if (children == nullptr) return "";
  // Looks at raw titles only, so it never goes deeper than these two children.
  for (CFIndex i = 0; i < std::min<CFIndex>(CFArrayGetCount(children), 2); ++i) {
    title = GetRawTitle(static_cast<AXUIElementRef>(CFArrayGetValueAtIndex(children, i)));
    if (!title.empty()) break;
  }
  CFRelease(children);
  return title;
}

std::string GetRoleDescription(AXUIElementRef element) {
  if (element == nullptr) return "";
  return CopyStringAttribute(element, CFSTR("AXRoleDescription")).value_or("");
}

bool HasActionName(AXUIElementRef element, CFStringRef action) {
  if (element == nullptr) return false;
  CFArrayRef names = nullptr;
  AXUIElementCopyActionNames(element, &names);
  if (names == nullptr) return false;
  bool found = false;
  for (CFIndex i = 0; i < CFArrayGetCount(names) && !found; ++i) {
    found = CFEqual(CFArrayGetValueAtIndex(names, i), action);
  }
  CFRelease(names);
  return found;
}

// "AXOpen" is enough without a title, so the title of a button can be empty. The role is compared
// exactly: "Button" does not count.
bool IsButton(AXUIElementRef element) {
  return (GetRoleDescription(element) == "button" && !GetTitle(element).empty()) ||
         HasActionName(element, CFSTR("AXOpen"));
}

void ToLower(std::string& text) {
  // Bytes of multi-byte UTF-8 characters can be negative as char, for which tolower is undefined;
  // hence the cast to unsigned char.
  for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
}

bool ClickButton(AXUIElementRef element, const std::string& button, int32_t count) {
  CFArrayRef children = CreateChildrenArray(element);
  if (children == nullptr) return false;
  for (CFIndex i = 0; i < SearchedChildCount(children); ++i) {
    auto child = static_cast<AXUIElementRef>(CFArrayGetValueAtIndex(children, i));
    std::string title = GetTitle(child);
    ToLower(title);
    if (!IsButton(child)) {
      // A hit below ends the whole search; otherwise the loop goes on with the next sibling.
      if (ClickButton(child, button, count)) {
        CFRelease(children);
        return true;
      }
      continue;
    }
    // A button with another title is passed over together with its children.
    if (title != button) continue;
    for (CFStringRef action : {CFSTR("AXPress"), CFSTR("AXOpen")}) {
      // A matching button that offers neither action does not end the search; a later match can
      // still be used.
      if (!HasActionName(child, action)) continue;
      // With a count of 0 or less nothing is performed, yet the search ends and reports true.
      for (int32_t press = 0; press < count; ++press) AXUIElementPerformAction(child, action);
      CFRelease(children);
      return true;
    }
  }
  CFRelease(children);
  return false;
}

void ClickButton(const std::string& button, int32_t count) {
  if (!IsAccessibilityTrusted()) return;
  AXUIElementRef window = CreateActiveWindowRef();
  if (window == nullptr) return;
  std::string lowered = button;
  // The recursive search compares with lowered titles, so the wanted title has to be lowered once
  // before it starts.
  ToLower(lowered);
  ClickButton(window, lowered, count);
  CFRelease(window);
}

// Walks the tree in the same order and with the same cap as ClickButton. Titles are not made
// unique, and a titled "button" is listed whatever actions it offers.
void GetClickableButtons(AXUIElementRef element, std::vector<std::string>& result) {
  CFArrayRef children = CreateChildrenArray(element);
  if (children == nullptr) return;
  for (CFIndex i = 0; i < SearchedChildCount(children); ++i) {
    auto child = static_cast<AXUIElementRef>(CFArrayGetValueAtIndex(children, i));
    if (IsButton(child)) {
      std::string title = GetTitle(child);
      ToLower(title);
      result.push_back(title);
    } else {
      GetClickableButtons(child, result);
    }
  }
  CFRelease(children);
}

std::vector<std::string> GetClickableButtons() {
  std::vector<std::string> buttons;
  if (!IsAccessibilityTrusted()) return buttons;
  AXUIElementRef window = CreateActiveWindowRef();
  if (window == nullptr) return buttons;
  GetClickableButtons(window, buttons);
  CFRelease(window);
  return buttons;
}

}  // namespace driver
