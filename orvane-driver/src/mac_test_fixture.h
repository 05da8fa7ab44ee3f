// Test fixture of the automation functions: a fresh desktop per test, an
// autorelease pool around the test body, and a check that every platform
// object the test made the code create was released.
#ifndef ORVANE_DRIVER_MAC_TEST_FIXTURE_H_
#define ORVANE_DRIVER_MAC_TEST_FIXTURE_H_

#include <gtest/gtest.h>

#include <string>

#include "standin/desktop.h"
#include "standin/objc_runtime.h"

namespace driver {

class DesktopTest : public ::testing::Test {
 protected:
  void SetUp() override {
    standin::ResetDesktop();
    live_before_ = standin::LiveObjectCount();
    pool_ = objc_autoreleasePoolPush();
  }

  void TearDown() override {
    objc_autoreleasePoolPop(pool_);
    EXPECT_EQ(standin::LiveObjectCount(), live_before_) << "platform objects were not released";
  }

  standin::Desktop& desktop() { return standin::TheDesktop(); }

  // A process with one on-screen window; the active one when `active`.
  standin::Process& AddApplication(pid_t pid, const std::string& bundle_path, bool active = false) {
    standin::Process& process = desktop().AddProcess(pid, bundle_path);
    process.active = active;
    desktop().windows.push_back(standin::Window{pid});
    return process;
  }

  static standin::ElementPtr NewElement(const std::string& role_description) {
    auto element = std::make_shared<standin::Element>();
    element->SetString("AXRoleDescription", role_description);
    return element;
  }

  static standin::ElementPtr NewButton(const std::string& title) {
    standin::ElementPtr button = NewElement("button");
    button->SetString("AXTitle", title);
    button->actions = {"AXPress"};
    return button;
  }

  // A text field focused in `process`, with its caret at `caret`.
  static standin::ElementPtr FocusTextField(standin::Process& process, const std::string& value,
                                            long caret, const std::string& role = "text field") {
    standin::ElementPtr field = NewElement(role);
    field->SetString("AXValue", value);
    field->selection = standin::Selection{caret, caret};
    process.application->SetElement("AXFocusedUIElement", field);
    return field;
  }

 private:
  long live_before_ = 0;
  void* pool_ = nullptr;
};

}  // namespace driver

#endif  // ORVANE_DRIVER_MAC_TEST_FIXTURE_H_
