/*
 * Runs the keyboard and mouse functions against a simulated desktop and inspects the events they
 * post. A test may set pointer, screens or layout through desktop(), then calls a driver function
 * and reads the event log or the returned value. Expected codes and positions therefore depend on
 * the desktop's starting layout and screen unless the test changes them. Events accumulate within
 * a test, so loops that post in several rounds clear the log before each one.
 */
#include "mac_input.h"

#include <gmock/gmock.h>

#include "mac_test_fixture.h"
#include "standin/quartz_events.h"

namespace driver {
namespace {

using ::testing::ElementsAre;

class InputTest : public DesktopTest {
 protected:
  // Keeps only the types, in posting order, so a whole down and up sequence can be compared with
  // one matcher.
  std::vector<uint32_t> EventTypes() {
    std::vector<uint32_t> types;
    for (const standin::PostedEvent& event : desktop().events) types.push_back(event.type);
    return types;
  }
};

struct KeyCase {
  const char* key;
  uint16_t keycode;
  bool shift;
  bool altgr;
};

TEST_F(InputTest, KeyNamesAndLayoutSearchFindTheKeyCode) {
  const KeyCase cases[] = {
      {"enter", 36, false, false},
      {"\n", 36, false, false},
      {"\t", 48, false, false},
      {" ", 49, false, false},
      {"delete", 51, false, false},
      {"forwarddelete", 117, false, false},
      {"commandOrControl", 55, false, false},
      {"shift", 56, false, false},
      {"f1", 122, false, false},
      {"f12", 111, false, false},
      // Names are case-sensitive; a capitalised name is no key at all.
      {"Enter", kNoKeyCode, false, false},
      {"F1", kNoKeyCode, false, false},
      {"TAB", kNoKeyCode, false, false},
      // Layout passes: plain, Option, Shift, Shift+Option; codes ascending.
      {"a", 0, false, false},
      {"A", 0, true, false},
      {"\u00e5", 0, false, true},
      {"\u00c5", 0, true, true},
      {"\u2013", 27, false, true},
      {"1", 18, false, false},
      {".", 47, false, false},
      {"?", 44, true, false},
      // Option+E is a dead key, so the acute accent is found only with Shift+Option.
      {"\u00b4", 14, true, true},
      // Only single characters match the layout.
      {"hello", kNoKeyCode, false, false},
      {"", kNoKeyCode, false, false},
      {"\u20ac\u20ac", kNoKeyCode, false, false},
  };
  for (const KeyCase& c : cases) {
    VirtualKey key = GetVirtualKeyAndModifiers(c.key);
    EXPECT_EQ(key.keycode, c.keycode) << c.key;
    EXPECT_EQ(key.shift, c.shift) << c.key;
    EXPECT_EQ(key.altgr, c.altgr) << c.key;
  }
}

TEST_F(InputTest, LayoutCharacterOutsideTheBasicPlaneNeverMatches) {
  // Puts a two-unit character on code 10 of the plain layer. The search compares only the first
  // unit, half of a surrogate pair, so the key gets no code even though the layout can type it.
  desktop().layout.keys[standin::KeyboardLayout::kPlain][10] = u"\U0001F600";
  EXPECT_EQ(GetVirtualKeyAndModifiers("\U0001F600").keycode, kNoKeyCode);
}

// Key "x" needs no layout modifier here, so the flags of the key-down come from the list alone;
// the capitalised, unknown and empty names in the third row must add nothing.
TEST_F(InputTest, ModifierNamesBecomeFlagsOfTheKeyDownOnly) {
  struct ModifierCase {
    std::vector<std::string> modifiers;
    CGEventFlags flags;
  };
  const ModifierCase cases[] = {
      {{}, 0},
      {{"shift"}, kCGEventFlagMaskShift},
      {{"Shift", "meta", ""}, 0},
      {{"ctrl", "control"}, kCGEventFlagMaskControl},
      {{"alt"}, kCGEventFlagMaskAlternate},
      {{"option", "cmd", "fn"},
       kCGEventFlagMaskAlternate | kCGEventFlagMaskCommand | kCGEventFlagMaskSecondaryFn},
      {{"commandOrControl", "command"}, kCGEventFlagMaskCommand},
      {{"function", "control", "shift"},
       kCGEventFlagMaskSecondaryFn | kCGEventFlagMaskControl | kCGEventFlagMaskShift},
  };
  for (const ModifierCase& c : cases) {
    desktop().events.clear();
    PressKey("x", c.modifiers);
    ASSERT_EQ(desktop().events.size(), 2u);
    const standin::PostedEvent& down = desktop().events[0];
    const standin::PostedEvent& up = desktop().events[1];
    EXPECT_EQ(down.type, kCGEventKeyDown);
    EXPECT_EQ(down.keycode, 7);
    EXPECT_EQ(down.flags, c.flags) << ::testing::PrintToString(c.modifiers);
    EXPECT_EQ(up.type, kCGEventKeyUp);
    EXPECT_EQ(up.flags, 0u);
  }
}

// Capital A is code 0 plus Shift, so the key-down has to carry the Shift flag although the caller
// names no modifier. The empty text shows that a key with a code does not take the Unicode
// fallback.
TEST_F(InputTest, KeyEventsComeFromAFreshHidSourceToTheHidTap) {
  PressKey("A", {});
  ASSERT_EQ(desktop().events.size(), 2u);
  for (const standin::PostedEvent& event : desktop().events) {
    EXPECT_TRUE(event.has_source);
    EXPECT_EQ(event.source_state, kCGEventSourceStateHIDSystemState);
    EXPECT_EQ(event.tap, kCGHIDEventTap);
    EXPECT_EQ(event.keycode, 0);
    EXPECT_TRUE(event.text.empty());
  }
  EXPECT_EQ(desktop().events[0].flags, kCGEventFlagMaskShift);
  EXPECT_EQ(desktop().events[1].flags, 0u);
}

TEST_F(InputTest, KeyWithoutCodeTypesItsFirstByte) {
  struct FallbackCase {
    const char* key;
    std::u16string text;
  };
  // The euro sign starts with the UTF-8 byte 0xE2, which comes out as the single unit U+00E2. The
  // empty key still posts an event, with no text attached.
  const FallbackCase cases[] = {
      {"hello", u"h"}, {"Enter", u"E"}, {"F1", u"F"}, {"\u20ac\u20ac", u"\u00e2"}, {"", u""},
  };
  for (const FallbackCase& c : cases) {
    desktop().events.clear();
    ToggleKey(c.key, {}, true);
    ASSERT_EQ(desktop().events.size(), 1u);
    EXPECT_EQ(desktop().events[0].keycode, kNoKeyCode) << c.key;
    EXPECT_EQ(desktop().events[0].text, c.text) << c.key;
  }
}

TEST_F(InputTest, ClickPostsPairsWithRisingClickState) {
  desktop().pointer_x = 40;
  desktop().pointer_y = 700;  // 200 from the top of the 900-point screen
  Click("left", 3);
  EXPECT_THAT(EventTypes(),
              ElementsAre(kCGEventLeftMouseDown, kCGEventLeftMouseUp, kCGEventLeftMouseDown,
                          kCGEventLeftMouseUp, kCGEventLeftMouseDown, kCGEventLeftMouseUp));
  std::vector<int64_t> click_states;
  for (const standin::PostedEvent& event : desktop().events) {
    click_states.push_back(event.click_state);
    EXPECT_EQ(event.x, 40);
    EXPECT_EQ(event.y, 200);
    EXPECT_EQ(event.button, kCGMouseButtonLeft);
    EXPECT_FALSE(event.has_source);
  }
  // The first pair reads 1 although Click sets this field only from the second click on.
  EXPECT_THAT(click_states, ElementsAre(1, 1, 2, 2, 3, 3));
}

TEST_F(InputTest, AnyButtonButLeftIsTheRightButton) {
  for (const char* button : {"middle", "right", "", "Left"}) {
    desktop().events.clear();
    // A count of 0 still posts one pair, so each round leaves exactly two events.
    Click(button, 0);
    EXPECT_THAT(EventTypes(), ElementsAre(kCGEventRightMouseDown, kCGEventRightMouseUp)) << button;
    EXPECT_EQ(desktop().events[0].button, kCGMouseButtonRight);
  }
  desktop().events.clear();
  // Press and release are independent calls: nothing remembers which button went down, so a
  // release of the other button is posted as asked.
  MouseDown("left");
  MouseUp("other");
  EXPECT_THAT(EventTypes(), ElementsAre(kCGEventLeftMouseDown, kCGEventRightMouseUp));
}

TEST_F(InputTest, PointerMovesAndReadsBack) {
  SetMouseLocation(120, 300);
  ASSERT_EQ(desktop().events.size(), 1u);
  EXPECT_EQ(desktop().events[0].type, kCGEventMouseMoved);
  EXPECT_EQ(desktop().events[0].button, kCGMouseButtonLeft);
  MouseLocation location = GetMouseLocation();
  EXPECT_EQ(location.x, 120);
  EXPECT_EQ(location.y, 300);
}

TEST_F(InputTest, PointerIsFlippedAgainstTheShortestScreen) {
  // The 1200-point screen is main, so the search starts there and moves over 900 to reach 600. The
  // negative x tells truncation from flooring, which would give -11.
  desktop().screens = {{0, 0, 1440, 900}, {1440, 0, 1920, 1200}, {-800, 300, 800, 600}};
  desktop().main_screen = 1;
  desktop().pointer_x = -10.7;
  desktop().pointer_y = 250.5;
  MouseLocation location = GetMouseLocation();
  EXPECT_EQ(location.x, -10);
  EXPECT_EQ(location.y, 349);  // 600 - 250.5, truncated toward zero

  desktop().pointer_y = 600;
  EXPECT_EQ(GetMouseLocation().y, 0);
}

TEST_F(InputTest, PointerIsNotFlippedWithoutAMainScreen) {
  // With a null main screen no other screen takes its place in the height comparison, so
  // GetMouseLocation skips the flip and returns y as it was read.
  desktop().main_screen.reset();
  desktop().pointer_y = 123;
  EXPECT_EQ(GetMouseLocation().y, 123);
}

}  // namespace
}  // namespace driver
