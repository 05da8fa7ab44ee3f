// The process's peak resident memory, for benchmarks that report what loading
// and running a model costs in memory beside its time.
#ifndef TEST_SUPPORT_PEAK_MEMORY_H_
#define TEST_SUPPORT_PEAK_MEMORY_H_

namespace orvane_testing {

// Returns freed heap memory to the system and restarts the peak at the
// current resident size, so that a later PeakResidentMegabytes() counts only
// what follows (on kernels without the reset it keeps the process's peak).
void ResetPeakResidentMemory();

// The peak resident size since the start or the last reset, in MB (VmHWM).
double PeakResidentMegabytes();

// The current resident size, in MB (VmRSS).
double ResidentMegabytes();

}  // namespace orvane_testing

#endif  // TEST_SUPPORT_PEAK_MEMORY_H_
