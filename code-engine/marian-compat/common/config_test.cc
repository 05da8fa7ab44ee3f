/*
 * Checks how the two device options interact: which one decides the result, and which input errors
 * arise. The error cases compare message texts, so rewording a message in the code breaks them.
 */
#include "common/config.h"

#include <gtest/gtest.h>

#include "common/logging.h"
#include "marian/throws_with.h"

namespace marian {
namespace {

TEST(ConfigTest, CpuThreadsGiveThatManyCpuDevices) {
  auto options = New<Options>();
  // The two listed devices must have no effect here: the result is CPU 0, 1 and 2.
  options->parse("devices: [0, 3]\ncpu-threads: 3\n");
  auto devices = Config::getDevices(options);
  ASSERT_EQ(devices.size(), 3u);
  for (size_t i = 0; i < 3; ++i) EXPECT_EQ(devices[i], DeviceId(i, DeviceType::cpu));
}

TEST(ConfigTest, WithoutCpuThreadsDevicesAreGpus) {
  auto options = New<Options>();
  options->parse("devices: [1, 3]\ncpu-threads: 0\n");
  auto devices = Config::getDevices(options);
  ASSERT_EQ(devices.size(), 2u);
  EXPECT_EQ(devices[1], DeviceId(3, DeviceType::gpu));
}

TEST(ConfigTest, DevicesAndCpuThreadsAreRequired) {
  auto options = New<Options>();
  options->parse("cpu-threads: 1\n");
  EXPECT_TRUE(marian_testing::ThrowsWith<InputError>([&] { Config::getDevices(options); },
                                                     "Required option 'devices' has not been set"));
  options->parse("devices: [0]\n");
  options->set("cpu-threads", 0);
  options->set("num-devices", 2);
  EXPECT_TRUE(marian_testing::ThrowsWith<InputError>([&] { Config::getDevices(options); },
                                                     "devices[] size must be equal to numDevices"));
  // A "num-devices" of 0 turns the count check off, so the list reaches the check of each entry.
  // The case relies on "cpu-threads" still being 0 from the set() above.
  options->parse("devices: [0, gpu1]\nnum-devices: 0\n");
  EXPECT_TRUE(marian_testing::ThrowsWith<InputError>([&] { Config::getDevices(options); },
                                                     "Device 'gpu1' is not a device number"));
}

}  // namespace
}  // namespace marian
