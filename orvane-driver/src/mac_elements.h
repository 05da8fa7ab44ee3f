// The active application's focused window and its accessibility elements:
// children, titles, role descriptions and actions, and the button services
// built on them. Element arguments may be null unless stated otherwise.
#ifndef ORVANE_DRIVER_MAC_ELEMENTS_H_
#define ORVANE_DRIVER_MAC_ELEMENTS_H_

#include <cstdint>
#include <string>
#include <vector>

#include "standin/accessibility.h"

namespace driver {

// Only this many children of any element take part in the button search and list.
constexpr CFIndex kMaxButtonSearchChildren = 20;

// Whether this process may use the accessibility API (never prompts).
bool IsAccessibilityTrusted();

// Process id of the active application: the first owner of an on-screen
// window (front to back) that is active, else the frontmost application, else -1.
int32_t GetActivePid();

// The focused window of the active application, owned by the caller, or null.
AXUIElementRef CreateActiveWindowRef();

// The element's "AXChildren", owned by the caller, or null when unreadable.
CFArrayRef CreateChildrenArray(AXUIElementRef element);

// The "AXValue" when it is a string (even empty), else the "AXTitle" string,
// else empty; as UTF-8.
std::string GetRawTitle(AXUIElementRef element);

// The raw title; when empty, the first non-empty raw title of children 0 and 1.
std::string GetTitle(AXUIElementRef element);

// The "AXRoleDescription" as UTF-8, or empty.
std::string GetRoleDescription(AXUIElementRef element);

bool HasActionName(AXUIElementRef element, CFStringRef action);

// A "button" with a title, or anything that offers "AXOpen".
bool IsButton(AXUIElementRef element);

// Lowers ASCII letters (the locale's tolower) byte by byte.
void ToLower(std::string& text);

// Depth-first search below `element` (not null) for the first button titled
// `button` (already lower case) that offers "AXPress" (else "AXOpen"), which
// is then performed `count` times. Buttons are not searched into. True when
// a button was acted on.
bool ClickButton(AXUIElementRef element, const std::string& button, int32_t count);

// Presses the button of the focused window titled `button` (any case).
// Does nothing without accessibility trust or a focused window.
void ClickButton(const std::string& button, int32_t count);

// Appends the lower-case titles of the buttons below `element`, depth first.
void GetClickableButtons(AXUIElementRef element, std::vector<std::string>& result);

// Titles of the focused window's buttons; empty without trust or a window.
std::vector<std::string> GetClickableButtons();

}  // namespace driver

#endif  // ORVANE_DRIVER_MAC_ELEMENTS_H_
