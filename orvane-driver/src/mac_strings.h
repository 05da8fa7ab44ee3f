// Text conversions shared by the automation functions.
#ifndef ORVANE_DRIVER_MAC_STRINGS_H_
#define ORVANE_DRIVER_MAC_STRINGS_H_

#include <string>

#include "standin/foundation.h"

namespace driver {

// The UTF-8 form of `string`; empty for nil or a string that has none.
std::string StringToUtf8(NSString* string);

}  // namespace driver

#endif  // ORVANE_DRIVER_MAC_STRINGS_H_
