#pragma once

#include <cmath>
#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace orvane_testing {

// Compares two texts token by token (split on spaces, commas and line
// feeds, which must match exactly): tokens that are numbers may differ by
// `relative` of their size plus `absolute` plus, for numbers printed with a
// fraction or an exponent, one unit of their last printed digit; integers
// (sentence numbers, word ids) thus match exactly, and all other tokens must
// be equal. The absolute floor is for numbers near zero, which no
// single-precision computation gets within a relative bound: the reference
// toolkit's own scores of one pair differ by about 1e-6 from run to run.
inline testing::AssertionResult TextsAgree(const std::string& actual, const std::string& expected,
                                           double relative = 1e-5, double absolute = 1e-6) {
  auto split = [](const std::string& text) {
    std::vector<std::string> pieces;
    std::string current;
    for (char c : text) {
      if (c == ' ' || c == ',' || c == '\n') {
        pieces.push_back(current);
        pieces.push_back(std::string(1, c));
        current.clear();
      } else {
        current += c;
      }
    }
    pieces.push_back(current);
    return pieces;
  };
  auto a = split(actual), e = split(expected);
  if (a.size() != e.size())
    return testing::AssertionFailure() << "different token counts:\n"
                                       << actual << "\nvs\n"
                                       << expected;
  for (size_t i = 0; i < a.size(); ++i) {
    if (a[i] == e[i]) continue;
    char* endA;
    char* endE;
    double x = std::strtod(a[i].c_str(), &endA), y = std::strtod(e[i].c_str(), &endE);
    bool numbers = !a[i].empty() && !e[i].empty() && *endA == '\0' && *endE == '\0';
    size_t point = e[i].find('.');
    size_t exponent = e[i].find_first_of("eE");
    size_t digitsEnd = exponent == std::string::npos ? e[i].size() : exponent;
    double unit = point == std::string::npos ? (exponent == std::string::npos ? 0.0 : 1.0)
                                             : std::pow(10.0, -(double)(digitsEnd - point - 1));
    if (exponent != std::string::npos)
      unit *= std::pow(10.0, std::atof(e[i].c_str() + exponent + 1));
    if (!numbers || std::abs(x - y) > relative * std::abs(y) + absolute + unit)
      return testing::AssertionFailure()
             << "token " << i << ": '" << a[i] << "' vs '" << e[i] << "'\nin\n"
             << actual << "\nvs\n"
             << expected;
  }
  return testing::AssertionSuccess();
}

}  // namespace orvane_testing
