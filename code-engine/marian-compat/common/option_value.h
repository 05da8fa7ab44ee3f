#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include <yaml-cpp/yaml.h>

namespace marian {

// A YAML value classified once for fast typed reads. Scalars are typed in
// this order: bool (YAML boolean words, but never a single letter), int64
// (with base detection), double, else string.
struct OptionValue {
  enum class Kind { null, boolean, integer, real, text, sequence, map };

  Kind kind{Kind::null};
  bool boolean{false};
  int64_t integer{0};
  double real{0};
  std::string text;
  std::vector<OptionValue> elements;  // for sequences

  static OptionValue fromYaml(const YAML::Node& node);

  bool isNumeric() const {
    return kind == Kind::boolean || kind == Kind::integer || kind == Kind::real;
  }
};

}  // namespace marian
