// The automation functions of namespace driver, for the JavaScript binding.
#ifndef ORVANE_DRIVER_MAC_H_
#define ORVANE_DRIVER_MAC_H_

#include "mac_applications.h"
#include "mac_editor_state.h"
#include "mac_elements.h"
#include "mac_input.h"

#endif  // ORVANE_DRIVER_MAC_H_
