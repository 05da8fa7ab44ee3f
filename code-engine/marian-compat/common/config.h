#pragma once

#include <vector>

#include "common/definitions.h"
#include "common/options.h"

namespace marian {

class Config {
public:
  // The devices a process works on. With "cpu-threads" N > 0 these are CPU
  // devices 0..N-1; otherwise GPU devices from "devices" (and "num-devices").
  // "devices" and "cpu-threads" are required.
  static std::vector<DeviceId> getDevices(Ptr<Options> options, size_t myMPIRank = 0,
                                          size_t numMPIProcesses = 1);
};

}  // namespace marian
