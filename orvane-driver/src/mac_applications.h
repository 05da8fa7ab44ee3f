// Applications by name: the active one, those owning on-screen windows,
// focusing one by part of its name, and the active one's sandbox test.
// An application's name is its bundle path, lower-cased, without spaces.
#ifndef ORVANE_DRIVER_MAC_APPLICATIONS_H_
#define ORVANE_DRIVER_MAC_APPLICATIONS_H_

#include <string>
#include <vector>

namespace driver {

// "system dialog" when trusted and the focused window is a dialog or sheet;
// else the active application's name ("(null)" for a process without a
// bundle); empty without an active process.
std::string GetActiveApplication();

// Names of the applications owning on-screen windows, once per process,
// without ".xpc" service bundles.
std::vector<std::string> GetRunningApplications();

// Unhides and activates the first window owner whose lower-cased bundle path,
// spaces kept, contains `application` (UTF-8, any case). Nothing happens when
// none does or the text is not UTF-8.
void FocusApplication(const std::string& application);

// Whether the active application's bundle is validly signed with the app
// sandbox entitlement; any failure counts as not sandboxed.
bool ActiveApplicationIsSandboxed();

}  // namespace driver

#endif  // ORVANE_DRIVER_MAC_APPLICATIONS_H_
