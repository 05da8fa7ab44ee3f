// The in-memory desktop behind the stand-in platform layer, and the test-only
// interface that sets it up and reads what the platform calls did to it.
// Production code never includes this header.
#ifndef ORVANE_STANDIN_DESKTOP_H_
#define ORVANE_STANDIN_DESKTOP_H_

#include <array>
#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <sys/types.h>

namespace standin {

// Text range in UTF-16 units, from `anchor` (where a selection started) to
// `focus` (the end that moves); the selected range is their span.
struct Selection {
  long anchor = 0;
  long focus = 0;
};

// One accessibility element. Attributes hold UTF-8 strings, elements, numbers
// or booleans; "AXChildren" comes from `children`, "AXSelectedTextRange" from
// `selection`. A focused element with a string "AXValue" and a selection reacts
// to the arrow keys (with Shift, Command and Option) and to Command-C.
struct Element {
  struct Value {
    enum class Kind { kString, kElement, kNumber, kBoolean } kind = Kind::kString;
    std::string text;
    std::shared_ptr<Element> element;
    long number = 0;
    bool boolean = false;
  };
  std::map<std::string, Value> attributes;
  std::vector<std::shared_ptr<Element>> children;
  std::vector<std::string> actions;
  std::optional<Selection> selection;
  std::vector<std::string> performed;  // actions performed on it, in order

  void SetString(const std::string& attribute, const std::string& utf8);
  void SetElement(const std::string& attribute, std::shared_ptr<Element> element);
  // The UTF-8 string of a string attribute, or none.
  std::optional<std::string> GetString(const std::string& attribute) const;
  // Appends a new child and returns it.
  std::shared_ptr<Element> AddChild();
};
using ElementPtr = std::shared_ptr<Element>;

struct Process {
  pid_t pid = 0;
  std::optional<std::string> bundle_path;  // none: a process without a bundle
  bool has_application_object = true;      // known to the running-application class
  bool active = false;
  bool hidden = false;
  int activations = 0;  // times activated while ignoring other applications
  bool signature_valid = true;
  std::vector<std::string> entitlements;
  ElementPtr application = std::make_shared<Element>();  // its accessibility root
};

struct Window {
  pid_t owner = 0;
  bool on_screen = true;
  bool desktop_element = false;
};

struct Screen {
  double x = 0, y = 0, width = 0, height = 0;
};

// Every posted event as it stood when posted.
struct PostedEvent {
  uint32_t type = 0;
  uint32_t tap = 0;
  bool has_source = false;
  int32_t source_state = 0;
  uint16_t keycode = 0;
  uint64_t flags = 0;
  std::u16string text;  // Unicode string of a key event
  double x = 0, y = 0;  // global position of a mouse event, origin top left
  uint32_t button = 0;
  int64_t click_state = 0;
};

// Units produced by each key code under the four modifier layers
// (plain, Shift, Option, Shift+Option); a dead key produces none.
struct KeyboardLayout {
  enum Layer { kPlain = 0, kShift = 1, kOption = 2, kShiftOption = 3 };
  std::array<std::array<std::u16string, 128>, 4> keys;
};
// A US keyboard with its Shift and Option layers; Option with e, u, i, n and
// ` are dead keys.
KeyboardLayout UsKeyboardLayout();

// The one desktop of the process. Tests change its members directly.
struct Desktop {
  bool trusted = false;           // accessibility permission of this process
  std::deque<Process> processes;  // adding one keeps references to the others valid
  std::vector<Window> windows;    // front to back
  bool window_list_available = true;
  std::optional<pid_t> frontmost;  // the workspace's frontmost application
  KeyboardLayout layout = UsKeyboardLayout();
  uint8_t keyboard_type = 40;
  std::vector<Screen> screens;                         // screen 0 is the primary display
  std::optional<size_t> main_screen;                   // index into screens
  double pointer_x = 0, pointer_y = 0;                 // bottom-left origin, y upwards
  std::vector<std::optional<std::string>> pasteboard;  // items; none: no string
  std::vector<PostedEvent> events;

  Process& AddProcess(pid_t pid, std::optional<std::string> bundle_path);
  // Null when no process has that id.
  Process* FindProcess(pid_t pid);
};

// The desktop, reset to: untrusted, no processes or windows, a US layout, one
// 1440x900 main screen, the pointer at (0, 0), an empty pasteboard and log.
Desktop& TheDesktop();
void ResetDesktop();

// Platform objects alive now (constants and shared singletons excepted).
long LiveObjectCount();
// Autorelease pools open now.
int OpenAutoreleasePools();

std::u16string ToUtf16(const std::string& utf8);
std::string ToUtf8(const std::u16string& utf16);

}  // namespace standin

#endif  // ORVANE_STANDIN_DESKTOP_H_
