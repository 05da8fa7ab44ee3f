// Code signatures of the desktop's bundles: a bundle is valid when its
// process's signature is, and satisfies entitlement["name"] exists when the
// process holds that entitlement.
#include "standin/security.h"

#include <algorithm>

#include "object.h"

using standin::As;

// Keeps only the bundle path, not a process pointer, so each validity check sees the desktop as it
// is then.
struct SecStaticCodeStandin : StandinObject {
  explicit SecStaticCodeStandin(std::string bundle)
      : StandinObject(kStaticCodeTypeId), path(std::move(bundle)) {}
  std::string path;
};

// A parsed requirement, reduced to the one entitlement name it asks for.
struct SecRequirementStandin : StandinObject {
  explicit SecRequirementStandin(std::string name)
      : StandinObject(kRequirementTypeId), entitlement(std::move(name)) {}
  std::string entitlement;
};

namespace {

// Gives the first process with exactly this path, so that one decides when several share a bundle.
// The pointer refers into the desktop's own list and is meant for immediate use.
const standin::Process* ProcessOfBundle(const std::string& path) {
  for (const standin::Process& process : standin::TheDesktop().processes) {
    if (process.bundle_path == path) return &process;
  }
  return nullptr;
}

}  // namespace

OSStatus SecStaticCodeCreateWithPath(CFURLRef path, SecCSFlags, SecStaticCodeRef* code) {
  if (path == nullptr || code == nullptr) return errSecCSStaticCodeNotFound;
  const std::string& bundle = As<CFURLStandin>(path, kUrlTypeId)->path;
  // A bundle is known only through a process in the desktop's list; for any other path `code` is
  // left unwritten.
  if (ProcessOfBundle(bundle) == nullptr) return errSecCSStaticCodeNotFound;
  *code = new SecStaticCodeStandin(bundle);
  // The new object carries one reference, which the caller must release.
  return errSecSuccess;
}

OSStatus SecStaticCodeCheckValidityWithErrors(SecStaticCodeRef code, SecCSFlags,
                                              SecRequirementRef requirement, CFErrorRef*) {
  const standin::Process* process =
      ProcessOfBundle(As<SecStaticCodeStandin>(code, kStaticCodeTypeId)->path);
  // The signature is tested before the requirement, so an invalid one reports errSecCSUnsigned
  // even if the entitlement is held. A process that has left the list since the code object was
  // created gives the same result.
  if (process == nullptr || !process->signature_valid) return errSecCSUnsigned;
  if (requirement == nullptr) return errSecSuccess;
  const std::string& wanted =
      As<SecRequirementStandin>(requirement, kRequirementTypeId)->entitlement;
  const auto& held = process->entitlements;
  return std::find(held.begin(), held.end(), wanted) != held.end() ? errSecSuccess
                                                                   : errSecCSReqFailed;
}

OSStatus SecRequirementCreateWithString(CFStringRef text, SecCSFlags,
                                        SecRequirementRef* requirement) {
  const std::string prefix = "entitlement[\"", suffix = "\"] exists";
  std::string source = standin::ToUtf8(As<CFStringStandin>(text, kStringTypeId)->units);
  // The prefix has 13 bytes and the suffix 9, so a text of 22 bytes or fewer has no room for a
  // name and is rejected. This also keeps the subtractions below from wrapping. A 23-byte match
  // yields a one-byte name, substr(13, 1).
  if (source.size() <= prefix.size() + suffix.size() ||
      source.compare(0, prefix.size(), prefix) != 0 ||
      source.compare(source.size() - suffix.size(), suffix.size(), suffix) != 0) {
    return errSecCSReqInvalid;
  }
  *requirement = new SecRequirementStandin(
      source.substr(prefix.size(), source.size() - prefix.size() - suffix.size()));
  return errSecSuccess;
}
