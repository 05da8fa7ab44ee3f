#include "mac_applications.h"

#include "mac_elements.h"
#include "mac_strings.h"
#include "standin/appkit.h"
#include "standin/quartz_events.h"
#include "standin/security.h"

namespace driver {

namespace {

constexpr char kSandboxRequirement[] = "entitlement[\"com.apple.security.app-sandbox\"] exists";

// Process ids (numbers) of the on-screen windows' owners, each once; owned by
// the caller. Empty when no window list can be read.
NSMutableSet* CreateWindowOwnerSet() {
  NSMutableSet* owners = NSMutableSet_new();
  CFArrayRef windows = CGWindowListCopyWindowInfo(
      kCGWindowListOptionOnScreenOnly | kCGWindowListExcludeDesktopElements, kCGNullWindowID);
  if (windows == nullptr) return owners;
  for (CFIndex i = 0; i < CFArrayGetCount(windows); ++i) {
    auto window = static_cast<CFDictionaryRef>(CFArrayGetValueAtIndex(windows, i));
    const void* owner = CFDictionaryGetValue(window, kCGWindowOwnerPID);
    // The set keeps its own reference to the number, which is borrowed from the window list and
    // would otherwise go away with it below.
    if (owner != nullptr) NSMutableSet_addObject(owners, owner);
  }
  CFRelease(windows);
  return owners;
}

NSRunningApplication* RunningApplicationOf(id pid_number) {
  return NSRunningApplication_runningApplicationWithProcessIdentifier(
      NSNumber_intValue((NSNumber*)pid_number));
}

// Null for a process without a bundle; FocusApplication tests for that, and ApplicationName relies
// on it.
NSString* LowercaseBundlePath(NSRunningApplication* application) {
  return NSString_lowercaseString(NSURL_path(NSRunningApplication_bundleURL(application)));
}

std::string ApplicationName(NSRunningApplication* application) {
  // Formatting with "%@" turns a null path into "(null)". A real path passes unchanged and then
  // loses its spaces: "/Applications/My Editor.app" ends as "/applications/myeditor.app".
  NSString* formatted =
      NSString_stringWithFormat((NSString*)CFSTR("%@"), LowercaseBundlePath(application));
  return StringToUtf8(NSString_stringByReplacingOccurrencesOfString_withString(
      formatted, (NSString*)CFSTR(" "), (NSString*)CFSTR("")));
}

}  // namespace

std::string GetActiveApplication() {
  // The window's role comes through the accessibility interface, so without trust the dialog test
  // is skipped and the process name is used.
  if (IsAccessibilityTrusted()) {
    AXUIElementRef window = CreateActiveWindowRef();
    if (window != nullptr) {
      std::string role = GetRoleDescription(window);
      CFRelease(window);
      if (role == "dialog" || role == "sheet") return "system dialog";
    }
  }
  int32_t pid = GetActivePid();
  if (pid == -1) return "";
  return ApplicationName(NSRunningApplication_runningApplicationWithProcessIdentifier(pid));
}

std::vector<std::string> GetRunningApplications() {
  std::vector<std::string> names;
  NSMutableSet* owners = CreateWindowOwnerSet();
  NSArray* pids = NSMutableSet_allObjects(owners);
  for (NSUInteger i = 0; i < NSArray_count(pids); ++i) {
    NSRunningApplication* application = RunningApplicationOf(NSArray_objectAtIndex(pids, i));
    // Leaves out owners that ApplicationName would list as "(null)".
    if (application == nullptr || NSRunningApplication_bundleURL(application) == nullptr) continue;
    // Tested on the lower-cased path, so "Helper.XPC" is dropped as well.
    if (NSString_hasSuffix(LowercaseBundlePath(application), (NSString*)CFSTR(".xpc"))) continue;
    names.push_back(ApplicationName(application));
  }
  CFRelease(owners);
  return names;
}

void FocusApplication(const std::string& application) {
  NSString* wanted = NSString_lowercaseString(
      NSString_stringWithCString_encoding(application.c_str(), NSUTF8StringEncoding));
  if (wanted == nullptr) return;
  NSMutableSet* owners = CreateWindowOwnerSet();
  NSArray* pids = NSMutableSet_allObjects(owners);
  for (NSUInteger i = 0; i < NSArray_count(pids); ++i) {
    NSRunningApplication* candidate = RunningApplicationOf(NSArray_objectAtIndex(pids, i));
    NSString* path = LowercaseBundlePath(candidate);
    if (path == nullptr || !NSString_containsString(path, wanted)) continue;
    NSRunningApplication_unhide(candidate);
    NSRunningApplication_activateWithOptions(candidate, NSApplicationActivateIgnoringOtherApps);
    // Only the first match is activated. The set has no defined order, so a text that fits several
    // applications may pick any of them.
    break;
  }
  CFRelease(owners);
}

bool ActiveApplicationIsSandboxed() {
  NSURL* bundle = NSRunningApplication_bundleURL(
      NSRunningApplication_runningApplicationWithProcessIdentifier(GetActivePid()));
  SecStaticCodeRef code = nullptr;
  if (bundle == nullptr ||
      SecStaticCodeCreateWithPath((CFURLRef)bundle, kSecCSDefaultFlags, &code) != errSecSuccess) {
    return false;
  }
  // This pass names no requirement, so it tests the signature alone. From here on `code` is owned,
  // and each way out releases it.
  if (SecStaticCodeCheckValidityWithErrors(code, kSecCSBasicValidateOnly, nullptr, nullptr) !=
      errSecSuccess) {
    CFRelease(code);
    return false;
  }
  bool sandboxed = false;
  SecRequirementRef requirement = nullptr;
  if (SecRequirementCreateWithString(CFSTR(kSandboxRequirement), kSecCSDefaultFlags,
                                     &requirement) == errSecSuccess) {
    // The same check with the requirement added succeeds only if the entitlement is there too.
    sandboxed = SecStaticCodeCheckValidityWithErrors(code, kSecCSBasicValidateOnly, requirement,
                                                     nullptr) == errSecSuccess;
    CFRelease(requirement);
  }
  CFRelease(code);
  return sandboxed;
}

}  // namespace driver
