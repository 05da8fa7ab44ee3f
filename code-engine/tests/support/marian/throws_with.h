#pragma once

#include <gtest/gtest.h>

#include <exception>
#include <string>

namespace marian_testing {

// Success when `statement` throws an E whose message contains `part`; the
// failure names what happened instead.
template <class E = std::exception, class Statement>
::testing::AssertionResult ThrowsWith(Statement&& statement, const std::string& part) {
  try {
    statement();
  } catch (const E& e) {
    if (std::string(e.what()).find(part) != std::string::npos) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure()
           << "threw \"" << e.what() << "\", without \"" << part << "\"";
  } catch (...) {
    return ::testing::AssertionFailure() << "threw an exception of another type";
  }
  return ::testing::AssertionFailure() << "did not throw; expected \"" << part << "\"";
}

}  // namespace marian_testing
