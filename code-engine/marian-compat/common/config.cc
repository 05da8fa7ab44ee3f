/*
 * Turns option values into a device list, where a positive CPU thread count takes precedence over
 * the listed GPUs.
 */
#include "common/config.h"

#include <string>

namespace marian {

std::vector<DeviceId> Config::getDevices(Ptr<Options> options, size_t /*myMPIRank*/,
                                         size_t numMPIProcesses) {
  std::vector<DeviceId> devices;
  // Read before the CPU branch, so a missing "devices" is an error even when only CPU threads are
  // used.
  auto devicesArg = options->get<std::vector<std::string>>("devices");
  auto cpuThreads = options->get<size_t>("cpu-threads");
  if (cpuThreads > 0) {
    for (size_t i = 0; i < cpuThreads; ++i) devices.push_back({i, DeviceType::cpu});
    return devices;
  }
  // GPU devices; one process uses the whole list.
  auto numDevices = options->get<size_t>("num-devices", 0);
  INPUT_ERROR_IF(numMPIProcesses == 1 && numDevices != 0 && numDevices != devicesArg.size(),
                 "devices[] size must be equal to numDevices");
  for (const auto& device : devicesArg) {
    // The digit check also rejects signs and spaces, which stoul would accept; nine digits at most
    // keep the number in range.
    INPUT_ERROR_IF(device.empty() || device.find_first_not_of("0123456789") != std::string::npos ||
                       device.size() > 9,
                   "Device '{}' is not a device number", device);
    devices.push_back({std::stoul(device), DeviceType::gpu});
  }
  return devices;
}

}  // namespace marian
