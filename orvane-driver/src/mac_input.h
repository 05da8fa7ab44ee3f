// Synthetic keyboard and mouse input: key names, modifier names, mouse
// buttons and screen positions turned into posted input events.
#ifndef ORVANE_DRIVER_MAC_INPUT_H_
#define ORVANE_DRIVER_MAC_INPUT_H_

#include <cstdint>
#include <string>
#include <vector>

namespace driver {

// The key code that types a key, and the modifiers the layout needs for it.
struct VirtualKey {
  uint16_t keycode;  // kNoKeyCode when neither the name table nor the layout has the key
  bool shift;        // the character needs Shift
  bool altgr;        // the character needs Option
};
constexpr uint16_t kNoKeyCode = 65535;

// Pointer position in screen points, y counted downwards from the top of the
// shortest screen.
struct MouseLocation {
  int32_t x;
  int32_t y;
};

// Looks `key` up in the fixed key-name table, else searches the current
// keyboard layout for a single character (plain, Option, Shift, Shift+Option,
// codes ascending). An empty key or one found nowhere gives kNoKeyCode.
VirtualKey GetVirtualKeyAndModifiers(const std::string& key);

// Posts one key-down (`down`) or key-up event for `key`. The modifier names
// (and Shift or Option when the layout needs them) become flags of a key-down;
// a key-up carries none. A key without a code is sent as the Unicode text of
// its first byte. Pauses 8 ms after posting.
void ToggleKey(const std::string& key, const std::vector<std::string>& modifiers, bool down);

// ToggleKey down, then up.
void PressKey(const std::string& key, const std::vector<std::string>& modifiers);

// Clicks `count` times at the pointer: "left" is the left button, any other
// name the right one. Clicks after the first carry their click number.
void Click(const std::string& button, int32_t count);
void MouseDown(const std::string& button);
void MouseUp(const std::string& button);

// Moves the pointer to (x, y) in global coordinates (origin top left of the
// main display, y downwards), then pauses 100 ms.
void SetMouseLocation(int32_t x, int32_t y);

MouseLocation GetMouseLocation();

}  // namespace driver

#endif  // ORVANE_DRIVER_MAC_INPUT_H_
