#include "mac_elements.h"

#include <gmock/gmock.h>

#include "mac_test_fixture.h"

namespace driver {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;

class ElementsTest : public DesktopTest {
 protected:
  // A trusted desktop whose active application has a focused window.
  standin::ElementPtr FocusedWindow() {
    desktop().trusted = true;
    standin::Process& editor = AddApplication(7, "/Applications/Editor.app", true);
    standin::ElementPtr window = NewElement("standard window");
    // The driver reaches the tree through this attribute, so a test hangs its elements below the
    // returned window.
    editor.application->SetElement("AXFocusedWindow", window);
    return window;
  }
};

TEST_F(ElementsTest, ActivePidIsTheFirstActiveWindowOwner) {
  desktop().AddProcess(10, "/Applications/A.app");
  desktop().AddProcess(20, "/Applications/B.app").active = true;
  desktop().AddProcess(30, "/Applications/C.app").active = true;
  desktop().AddProcess(40, "/Applications/D.app").active = true;
  // Process 40 is active but its window is off screen, and 10 is on screen but not active. Both 20
  // and 30 qualify, so the window order decides for 20.
  desktop().windows = {{40, /*on_screen=*/false}, {10}, {20}, {30}};
  EXPECT_EQ(GetActivePid(), 20);
}

TEST_F(ElementsTest, ActivePidFallsBackToTheFrontmostApplication) {
  desktop().AddProcess(10, "/Applications/A.app");
  desktop().AddProcess(50, "/Applications/Front.app");
  desktop().windows = {{10}};
  // The only window owner is not active and no frontmost application is set yet, which leaves -1.
  EXPECT_EQ(GetActivePid(), -1);
  desktop().frontmost = 50;
  EXPECT_EQ(GetActivePid(), 50);
  // Without a window list the search must take the same fallback and not fail.
  desktop().window_list_available = false;
  EXPECT_EQ(GetActivePid(), 50);
}

TEST_F(ElementsTest, TitlesComeFromValueTitleOrTheFirstTwoChildren) {
  auto element = std::make_shared<standin::Element>();
  standin::Process& process = desktop().AddProcess(1, "/Applications/A.app");
  process.application->SetElement("AXFocusedWindow", element);
  AXUIElementRef handle = AXUIElementCreateApplication(1);
  CFTypeRef window = nullptr;
  // The reference stands for the same element the test holds, so later changes to `element` show
  // through `ref`.
  AXUIElementCopyAttributeValue(handle, CFSTR("AXFocusedWindow"), &window);
  auto ref = static_cast<AXUIElementRef>(window);

  element->SetString("AXTitle", "Title");
  EXPECT_EQ(GetRawTitle(ref), "Title");
  element->SetString("AXValue", "Value");
  EXPECT_EQ(GetRawTitle(ref), "Value");
  // Only the kind changes; a value that is no string is passed over and the title counts again.
  element->attributes["AXValue"].kind = standin::Element::Value::Kind::kNumber;
  EXPECT_EQ(GetRawTitle(ref), "Title");
  element->SetString("AXValue", "");  // an empty string value still wins
  EXPECT_EQ(GetRawTitle(ref), "");

  // The element's own value is empty by now, so GetTitle turns to the children. Child 0 has no
  // title and child 1 supplies "Save".
  element->AddChild();
  element->AddChild()->SetString("AXValue", "Save");
  element->AddChild()->SetString("AXValue", "Third");
  EXPECT_EQ(GetTitle(ref), "Save");
  element->children[1]->SetString("AXValue", "");
  EXPECT_EQ(GetTitle(ref), "") << "a title on the third child is not used";
  EXPECT_EQ(GetRawTitle(nullptr), "");

  // The test owns both references, one from a Create call and one from a Copy call.
  CFRelease(window);
  CFRelease(handle);
}

TEST_F(ElementsTest, ButtonsAreListedDepthFirstInLowerCase) {
  standin::ElementPtr window = FocusedWindow();
  standin::ElementPtr toolbar = window->AddChild();
  toolbar->children.push_back(NewButton("Save"));
  toolbar->children.push_back(NewElement("button"));       // untitled: no button
  standin::ElementPtr capitalised = NewElement("Button");  // roles are compared exactly
  capitalised->SetString("AXTitle", "Close");
  toolbar->children.push_back(capitalised);
  standin::ElementPtr titled_by_child = NewElement("button");
  titled_by_child->AddChild()->SetString("AXValue", "Éxport");
  titled_by_child->AddChild()->SetString("AXValue", "ignored");
  toolbar->children.push_back(titled_by_child);
  standin::ElementPtr opener = NewElement("row");
  opener->actions = {"AXOpen"};
  window->children.push_back(opener);
  standin::ElementPtr group = window->AddChild();
  group->children.push_back(NewButton("SAVE"));
  standin::ElementPtr button_with_children = NewButton("Outer");
  button_with_children->children.push_back(NewButton("Inner"));
  group->children.push_back(button_with_children);

  EXPECT_THAT(GetClickableButtons(), ElementsAre("save", "Éxport", "", "save", "outer"));
}

TEST_F(ElementsTest, OnlyTheFirstTwentyChildrenAreSearched) {
  standin::ElementPtr window = FocusedWindow();
  standin::ElementPtr group = window->AddChild();
  // Names b0 to b24 match the child indexes, so the cap of 20 makes b19 the last one seen.
  for (int i = 0; i < 25; ++i) group->children.push_back(NewButton("b" + std::to_string(i)));
  std::vector<std::string> buttons = GetClickableButtons();
  ASSERT_EQ(buttons.size(), 20u);
  EXPECT_EQ(buttons.back(), "b19");
  // b20 is the first child past the cap, and b19 below shows that the last one within it still
  // works.
  ClickButton("b20", 1);
  EXPECT_THAT(group->children[20]->performed, IsEmpty());
  ClickButton("b19", 1);
  EXPECT_THAT(group->children[19]->performed, ElementsAre("AXPress"));
}

TEST_F(ElementsTest, ClickButtonPressesTheFirstMatchDepthFirst) {
  standin::ElementPtr window = FocusedWindow();
  standin::ElementPtr first_group = window->AddChild();
  standin::ElementPtr mute = NewButton("Save");
  mute->actions = {"AXShowMenu"};  // a button that can neither be pressed nor opened
  first_group->children.push_back(mute);
  standin::ElementPtr opener = NewElement("cell");
  opener->SetString("AXTitle", "save");
  opener->actions = {"AXOpen"};
  first_group->children.push_back(opener);
  standin::ElementPtr second_group = window->AddChild();
  standin::ElementPtr later = NewButton("Save");
  second_group->children.push_back(later);

  // The untitled group is searched first. The mute button matches by title but offers no usable
  // action, so the search goes on to the cell, which is opened twice; the second group is never
  // reached.
  ClickButton("SAVE", 2);
  EXPECT_THAT(mute->performed, IsEmpty());
  EXPECT_THAT(opener->performed, ElementsAre("AXOpen", "AXOpen"));
  EXPECT_THAT(later->performed, IsEmpty());
}

TEST_F(ElementsTest, PressPreferredOverOpenAndButtonsNotSearchedInto) {
  standin::ElementPtr window = FocusedWindow();
  standin::ElementPtr both = NewButton("Go");
  // "AXOpen" stands first here, so a press shows that the driver's preference decides and not the
  // element's order.
  both->actions = {"AXOpen", "AXPress"};
  standin::ElementPtr outer = NewButton("Outer");
  standin::ElementPtr inner = NewButton("Inner");
  outer->children.push_back(inner);
  // "Outer" comes before "Go", so the search also has to pass over a button with another title.
  window->children = {outer, both};

  ClickButton("go", 1);
  EXPECT_THAT(both->performed, ElementsAre("AXPress"));
  ClickButton("inner", 1);
  EXPECT_THAT(inner->performed, IsEmpty());
  // A count of 0 finds the button but performs nothing, so the list still holds the single earlier
  // press.
  ClickButton("go", 0);
  EXPECT_THAT(both->performed, ElementsAre("AXPress"));
}

TEST_F(ElementsTest, ButtonServicesNeedTrustAndAFocusedWindow) {
  standin::ElementPtr window = FocusedWindow();
  standin::ElementPtr save = NewButton("Save");
  window->children.push_back(save);

  // The window and its button are in place, so trust alone is missing.
  desktop().trusted = false;
  EXPECT_THAT(GetClickableButtons(), IsEmpty());
  ClickButton("save", 1);
  EXPECT_THAT(save->performed, IsEmpty());

  desktop().trusted = true;
  // FocusedWindow added the only process, hence index 0. Trust is back, so now the window alone is
  // missing.
  desktop().processes[0].application->attributes.erase("AXFocusedWindow");
  EXPECT_THAT(GetClickableButtons(), IsEmpty());
  ClickButton("save", 1);
  EXPECT_THAT(save->performed, IsEmpty());
}

}  // namespace
}  // namespace driver
