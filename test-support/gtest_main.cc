// Runs the tests of one executable with a temporary folder of its own.
//
// CTest runs the tests of an executable as parallel processes, and tests
// write their files below testing::TempDir(). Each process therefore gets a
// fresh folder (through TEST_TMPDIR, which TempDir() reads), removed when the
// tests end. A TEST_TMPDIR that is already set, as in a death test's child
// process or when set by hand, is kept.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <string>
#include <system_error>

namespace {

// Creates the folder and points TEST_TMPDIR at it; "" when one was set.
std::string UseOwnTempDir() {
  const char* set = std::getenv("TEST_TMPDIR");
  if (set != nullptr && set[0] != '\0') return "";
  std::error_code error;
  std::filesystem::path base = std::filesystem::temp_directory_path(error);
  if (error) base = "/tmp";
  std::string pattern = (base / "orvane-test-XXXXXX").string();
  if (mkdtemp(pattern.data()) == nullptr) {
    std::cerr << "cannot create a temporary folder below " << base << "\n";
    std::exit(1);
  }
  setenv("TEST_TMPDIR", pattern.c_str(), 1);
  return pattern;
}

}  // namespace

int main(int argc, char** argv) {
  testing::InitGoogleMock(&argc, argv);
  std::string own_dir = UseOwnTempDir();
  int status = RUN_ALL_TESTS();
  if (!own_dir.empty()) {
    std::error_code ignored;
    std::filesystem::remove_all(own_dir, ignored);
  }
  return status;
}
