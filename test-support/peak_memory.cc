#include "peak_memory.h"

#include <malloc.h>

#include <fstream>
#include <string>

namespace orvane_testing {
namespace {

// The value of a "Name:  1234 kB" line of /proc/self/status, in MB (0 when
// the line is missing).
double StatusMegabytes(const std::string& name) {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line)) {
    if (line.compare(0, name.size() + 1, name + ":") == 0)
      return std::stod(line.substr(name.size() + 1)) / 1024.0;
  }
  return 0;
}

}  // namespace

void ResetPeakResidentMemory() {
  malloc_trim(0);
  std::ofstream("/proc/self/clear_refs") << "5";
}

double PeakResidentMegabytes() { return StatusMegabytes("VmHWM"); }

double ResidentMegabytes() { return StatusMegabytes("VmRSS"); }

}  // namespace orvane_testing
