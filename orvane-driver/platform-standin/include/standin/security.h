// Stand-in for the platform's code-signing services: static code objects of
// bundles on disk and code requirements over their entitlements.
#ifndef ORVANE_STANDIN_SECURITY_H_
#define ORVANE_STANDIN_SECURITY_H_

#include "standin/core_foundation.h"

struct SecStaticCodeStandin;
struct SecRequirementStandin;
struct CFErrorStandin;
typedef const SecStaticCodeStandin* SecStaticCodeRef;
typedef const SecRequirementStandin* SecRequirementRef;
typedef CFErrorStandin* CFErrorRef;
typedef uint32_t SecCSFlags;

enum : SecCSFlags { kSecCSDefaultFlags = 0, kSecCSBasicValidateOnly = 6 };
enum : OSStatus {
  errSecSuccess = 0,
  errSecCSUnsigned = -1,
  errSecCSReqFailed = -2,
  errSecCSStaticCodeNotFound = -3,
  errSecCSReqInvalid = -4
};

// The static code of the bundle at `path`; fails when no bundle lies there.
OSStatus SecStaticCodeCreateWithPath(CFURLRef path, SecCSFlags flags, SecStaticCodeRef* code);
// Checks the code's signature and, when `requirement` is given, that the code
// satisfies it. `errors` may be null; no error object is ever made.
OSStatus SecStaticCodeCheckValidityWithErrors(SecStaticCodeRef code, SecCSFlags flags,
                                              SecRequirementRef requirement, CFErrorRef* errors);
// Parses a requirement; this stand-in knows the form entitlement["name"] exists.
OSStatus SecRequirementCreateWithString(CFStringRef text, SecCSFlags flags,
                                        SecRequirementRef* requirement);

#endif  // ORVANE_STANDIN_SECURITY_H_
