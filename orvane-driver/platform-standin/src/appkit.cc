// AppKit messages over the desktop: workspace and running applications,
// pointer, screens and the general pasteboard.
#include "standin/appkit.h"

#include "object.h"

using standin::As;
using standin::Autorelease;
using standin::Immortal;

// Answers AppKit messages by reading and changing the one desktop at the time of each call.
// Application and screen handles store just a process id or an index and are looked up again on
// every use, so one whose target has gone yields null, false, zero or an empty rectangle.
// Pasteboard items differ: they carry a copy of their text. A null receiver gets the same empty
// answers, as a message to nil does. The workspace and the pasteboard are shared singletons; the
// other objects are returned autoreleased.
struct NSWorkspace : StandinObject {
  NSWorkspace() : StandinObject(kWorkspaceTypeId) {}
};

struct NSRunningApplication : StandinObject {
  explicit NSRunningApplication(pid_t id) : StandinObject(kRunningApplicationTypeId), pid(id) {}
  pid_t pid;
};

struct NSScreen : StandinObject {
  explicit NSScreen(size_t at) : StandinObject(kScreenTypeId), index(at) {}
  // Position in the desktop's screen list, so after a test reorders the list the handle means
  // whichever screen now stands there.
  size_t index;
};

struct NSPasteboard : StandinObject {
  NSPasteboard() : StandinObject(kPasteboardTypeId) {}
};

// The content of one pasteboard item when the items were asked for.
struct NSPasteboardItem : StandinObject {
  explicit NSPasteboardItem(std::optional<std::string> text)
      : StandinObject(kPasteboardItemTypeId), string(std::move(text)) {}
  // None when the item holds no string, which is distinct from an empty string.
  std::optional<std::string> string;
};

NSString* const NSPasteboardTypeString = (NSString*)CFSTR("public.utf8-plain-text");

namespace {

// Null both for a null handle and for a process that has gone, so callers need a single check. The
// pointer leads into the desktop and should not be kept across changes to the process list.
standin::Process* ProcessOf(NSRunningApplication* application) {
  if (application == nullptr) return nullptr;
  return standin::TheDesktop().FindProcess(
      As<NSRunningApplication>(application, kRunningApplicationTypeId)->pid);
}

}  // namespace

NSWorkspace* NSWorkspace_sharedWorkspace() {
  static NSWorkspace* workspace = Immortal(new NSWorkspace());
  return workspace;
}

NSRunningApplication* NSWorkspace_frontmostApplication(NSWorkspace* workspace) {
  if (workspace == nullptr) return nullptr;
  const standin::Desktop& desktop = standin::TheDesktop();
  if (!desktop.frontmost) return nullptr;
  // Can still be null with a frontmost id set, when that process is gone or has no application
  // object.
  return NSRunningApplication_runningApplicationWithProcessIdentifier(*desktop.frontmost);
}

NSRunningApplication* NSRunningApplication_runningApplicationWithProcessIdentifier(pid_t pid) {
  const standin::Process* process = standin::TheDesktop().FindProcess(pid);
  if (process == nullptr || !process->has_application_object) return nullptr;
  return Autorelease(new NSRunningApplication(pid));
}

bool NSRunningApplication_isActive(NSRunningApplication* application) {
  const standin::Process* process = ProcessOf(application);
  return process != nullptr && process->active;
}

pid_t NSRunningApplication_processIdentifier(NSRunningApplication* application) {
  const standin::Process* process = ProcessOf(application);
  // Zero once the process has gone, although the handle still stores its id.
  return process == nullptr ? 0 : process->pid;
}

NSURL* NSRunningApplication_bundleURL(NSRunningApplication* application) {
  const standin::Process* process = ProcessOf(application);
  if (process == nullptr || !process->bundle_path) return nullptr;
  return Autorelease(new CFURLStandin(*process->bundle_path));
}

bool NSRunningApplication_unhide(NSRunningApplication* application) {
  standin::Process* process = ProcessOf(application);
  if (process == nullptr) return false;
  // Succeeds for a visible application too, and does not activate it.
  process->hidden = false;
  return true;
}

bool NSRunningApplication_activateWithOptions(NSRunningApplication* application,
                                              NSApplicationActivationOptions options) {
  standin::Process* process = ProcessOf(application);
  if (process == nullptr) return false;
  // Clearing every process first leaves exactly one active. The desktop's `frontmost` is a
  // separate member and does not change here.
  for (standin::Process& other : standin::TheDesktop().processes) other.active = false;
  process->active = true;
  // The application becomes active with or without this option; the option decides whether the
  // activation is counted.
  if (options & NSApplicationActivateIgnoringOtherApps) ++process->activations;
  return true;
}

// Measured from the bottom left with y upwards, while mouse events count from the top left. On a
// 900-point-high primary screen, y 100 here is y 800 in an event.
NSPoint NSEvent_mouseLocation() {
  const standin::Desktop& desktop = standin::TheDesktop();
  return NSPoint{desktop.pointer_x, desktop.pointer_y};
}

NSScreen* NSScreen_mainScreen() {
  const standin::Desktop& desktop = standin::TheDesktop();
  // The index is checked because tests may shrink the screen list without resetting the main
  // screen.
  if (!desktop.main_screen || *desktop.main_screen >= desktop.screens.size()) return nullptr;
  return Autorelease(new NSScreen(*desktop.main_screen));
}

// Keeps the order of the desktop's list, so entry 0 is the primary display.
NSArray* NSScreen_screens() {
  auto* screens = new CFArrayStandin();
  for (size_t i = 0; i < standin::TheDesktop().screens.size(); ++i) {
    auto* screen = new NSScreen(i);
    screens->Append(screen);
    CFRelease(screen);
  }
  return Autorelease(screens);
}

NSRect NSScreen_frame(NSScreen* screen) {
  if (screen == nullptr) return NSRect{};
  const auto& screens = standin::TheDesktop().screens;
  size_t index = As<NSScreen>(screen, kScreenTypeId)->index;
  if (index >= screens.size()) return NSRect{};
  const standin::Screen& frame = screens[index];
  return NSRect{{frame.x, frame.y}, {frame.width, frame.height}};
}

NSPasteboard* NSPasteboard_generalPasteboard() {
  static NSPasteboard* pasteboard = Immortal(new NSPasteboard());
  return pasteboard;
}

NSInteger NSPasteboard_declareTypes_owner(NSPasteboard* pasteboard, NSArray*, id) {
  if (pasteboard == nullptr) return 0;
  // Removes all items whatever types are declared, so the next string set becomes the sole item.
  // The result is a constant 1, not a running change count.
  standin::TheDesktop().pasteboard.clear();
  return 1;
}

NSArray* NSPasteboard_pasteboardItems(NSPasteboard* pasteboard) {
  if (pasteboard == nullptr) return nullptr;
  auto* items = new CFArrayStandin();
  // Each item copies its content now, so setting a new string later does not alter items already
  // handed out.
  for (const std::optional<std::string>& content : standin::TheDesktop().pasteboard) {
    auto* item = new NSPasteboardItem(content);
    items->Append(item);
    CFRelease(item);
  }
  return Autorelease(items);
}

bool NSPasteboard_setString_forType(NSPasteboard* pasteboard, NSString* string, NSString* type) {
  // The type is compared by content, so an equal string from elsewhere works as well as the
  // constant.
  if (pasteboard == nullptr || string == nullptr || !CFEqual(type, NSPasteboardTypeString)) {
    return false;
  }
  auto& items = standin::TheDesktop().pasteboard;
  std::string text = standin::ToUtf8(As<CFStringStandin>(string, kStringTypeId)->units);
  // Writes the first item and keeps any others; callers who want a single item declare types
  // first.
  if (items.empty()) {
    items.push_back(text);
  } else {
    items[0] = text;
  }
  return true;
}

NSString* NSPasteboardItem_stringForType(NSPasteboardItem* item, NSString* type) {
  if (item == nullptr || !CFEqual(type, NSPasteboardTypeString)) return nullptr;
  const auto& content = As<NSPasteboardItem>(item, kPasteboardItemTypeId)->string;
  // An item without a string gives null, whereas one with an empty string gives an empty string
  // object.
  return content ? Autorelease(standin::NewString(*content)) : nullptr;
}
