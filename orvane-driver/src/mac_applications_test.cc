/*
 * Exercises naming, listing, focusing and the sandbox check against the simulated desktop that
 * DesktopTest provides. Each test sets up processes and windows, calls a driver function, and then
 * looks at its result or at the activation counts and flags of the processes. Passing true to
 * AddApplication makes that process the active one.
 */
#include "mac_applications.h"

#include <gmock/gmock.h>

#include "mac_test_fixture.h"

namespace driver {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;
using ::testing::UnorderedElementsAre;

class ApplicationsTest : public DesktopTest {};

TEST_F(ApplicationsTest, ActiveApplicationIsItsLowerCasedBundlePathWithoutSpaces) {
  EXPECT_EQ(GetActiveApplication(), "");
  AddApplication(3, "/Applications/My Editor.app", true);
  EXPECT_EQ(GetActiveApplication(), "/applications/myeditor.app");
  // Lower-casing has to reach beyond ASCII, and the tab has to stay, since only spaces are
  // removed.
  desktop().processes[0].bundle_path = "/Applications/ÉCRIRE\tPlus.app";
  EXPECT_EQ(GetActiveApplication(), "/applications/écrire\tplus.app");
  desktop().processes[0].bundle_path.reset();
  EXPECT_EQ(GetActiveApplication(), "(null)");
}

TEST_F(ApplicationsTest, DialogsAndSheetsAreSystemDialogsOnlyWhenTrusted) {
  standin::Process& editor = AddApplication(3, "/Applications/Editor.app", true);
  for (const char* role : {"dialog", "sheet"}) {
    editor.application->SetElement("AXFocusedWindow", NewElement(role));
    // The same window is read untrusted first and trusted second, so trust alone explains the
    // different answers.
    desktop().trusted = false;
    EXPECT_EQ(GetActiveApplication(), "/applications/editor.app");
    desktop().trusted = true;
    EXPECT_EQ(GetActiveApplication(), "system dialog");
  }
  // Trust is still on from the loop, so here the role decides.
  editor.application->SetElement("AXFocusedWindow", NewElement("standard window"));
  EXPECT_EQ(GetActiveApplication(), "/applications/editor.app");
}

TEST_F(ApplicationsTest, RunningApplicationsOwnOnScreenWindowsOnceWithoutServices) {
  AddApplication(1, "/Applications/Two Windows.app");
  // AddApplication already gave process 1 a window; this second one must not list it twice.
  desktop().windows.push_back({1});
  AddApplication(2, "/System/Library/Helper.XPC");
  AddApplication(3, "/Applications/Mail.app");
  desktop().AddProcess(4, std::nullopt);
  desktop().windows.push_back({4});
  desktop().AddProcess(5, "/Applications/Hidden.app");
  desktop().windows.push_back({5, /*on_screen=*/false});
  // Owns a window, but its process id leads to no running application, which the listing must
  // skip.
  AddApplication(6, "/Applications/Ghost.app").has_application_object = false;

  // Names come out in set order, so the comparison ignores order.
  EXPECT_THAT(GetRunningApplications(),
              UnorderedElementsAre("/applications/twowindows.app", "/applications/mail.app"));
  desktop().window_list_available = false;
  EXPECT_THAT(GetRunningApplications(), IsEmpty());
}

TEST_F(ApplicationsTest, FocusMatchesAPartOfTheBundlePathWithSpacesKept) {
  standin::Process& editor = AddApplication(1, "/Applications/My Editor.app");
  editor.hidden = true;
  standin::Process& other = AddApplication(2, "/Applications/Other.app", true);

  FocusApplication("/applications/myeditor.app");  // the listed name has lost its space
  EXPECT_EQ(editor.activations, 0);
  FocusApplication("EDITOR");
  EXPECT_EQ(editor.activations, 1);
  EXPECT_TRUE(editor.active);
  EXPECT_FALSE(editor.hidden);
  EXPECT_FALSE(other.active);

  FocusApplication("app");  // the first owner in set order
  EXPECT_EQ(editor.activations, 2);
  EXPECT_EQ(other.activations, 0);
  FocusApplication("");
  // The byte 0xff cannot occur in UTF-8, so the conversion gives null and nothing is activated;
  // the sum below stays at 2.
  FocusApplication("\xff");
  EXPECT_EQ(editor.activations + other.activations, 2);
}

TEST_F(ApplicationsTest, FocusTakesNonAsciiNamesAsUtf8) {
  standin::Process& cafe = AddApplication(1, "/Applications/Café Noir.app");
  // Both sides are lower-cased before comparing, so the capital É has to match the é in the path.
  FocusApplication("CAFÉ");
  EXPECT_EQ(cafe.activations, 1);
}

TEST_F(ApplicationsTest, SandboxNeedsAValidSignatureWithTheEntitlement) {
  EXPECT_FALSE(ActiveApplicationIsSandboxed()) << "no active application";
  standin::Process& chat = AddApplication(9, "/Applications/Chat.app", true);
  // The signature is valid by default, so only the missing entitlement makes this false.
  EXPECT_FALSE(ActiveApplicationIsSandboxed());
  chat.entitlements = {"com.apple.security.network.client", "com.apple.security.app-sandbox"};
  EXPECT_TRUE(ActiveApplicationIsSandboxed());
  chat.signature_valid = false;
  EXPECT_FALSE(ActiveApplicationIsSandboxed());
  // Made valid again so that the last expectation fails on the missing bundle path alone.
  chat.signature_valid = true;
  chat.bundle_path.reset();
  EXPECT_FALSE(ActiveApplicationIsSandboxed());
}

}  // namespace
}  // namespace driver
