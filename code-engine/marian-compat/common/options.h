#pragma once

#include <atomic>
#include <limits>
#include <map>
#include <mutex>
#include <string>
#include <type_traits>
#include <vector>

#include <yaml-cpp/yaml.h>

#include "common/definitions.h"
#include "common/logging.h"
#include "common/option_value.h"

namespace marian {

// Converts a classified option value to T: numbers and booleans convert to
// each other by C cast and to text by to_string; text converts only to text.
// A value that does not convert throws marian::InputError, and so does a
// real number outside the range of an integral T.
template <typename T, typename Enable = void>
struct OptionConverter {
  static T convert(const OptionValue& value) {
    INPUT_ERROR_IF(value.kind == OptionValue::Kind::sequence ||
                       value.kind == OptionValue::Kind::map ||
                       value.kind == OptionValue::Kind::null,
                   "Node is not a scalar node");
    switch (value.kind) {
      case OptionValue::Kind::boolean: return (T)value.boolean;
      case OptionValue::Kind::integer: return (T)value.integer;
      case OptionValue::Kind::real: return fromReal(value.real);
      default: INPUT_ERROR("Not implemented");
    }
  }

private:
  // The C cast, for an integral T only when the value lies in its range.
  static T fromReal(double real) {
    if constexpr (std::is_integral<T>::value && !std::is_same<T, bool>::value) {
      INPUT_ERROR_IF(!(real > (double)std::numeric_limits<T>::min() - 1.0 &&
                       real < (double)std::numeric_limits<T>::max() + 1.0),
                     "Number {} is out of range", real);
    }
    return (T)real;
  }
};

template <>
struct OptionConverter<std::string> {
  static std::string convert(const OptionValue& value) {
    INPUT_ERROR_IF(value.kind == OptionValue::Kind::sequence ||
                       value.kind == OptionValue::Kind::map ||
                       value.kind == OptionValue::Kind::null,
                   "Node is not a scalar node");
    switch (value.kind) {
      case OptionValue::Kind::boolean: return std::to_string(value.boolean);
      case OptionValue::Kind::integer: return std::to_string(value.integer);
      case OptionValue::Kind::real: return std::to_string(value.real);
      default: return value.text;
    }
  }
};

template <typename T>
struct OptionConverter<std::vector<T>> {
  static std::vector<T> convert(const OptionValue& value) {
    INPUT_ERROR_IF(value.kind != OptionValue::Kind::sequence, "Node is not a sequence node");
    std::vector<T> out;
    for (const auto& element : value.elements) out.push_back(OptionConverter<T>::convert(element));
    return out;
  }
};

// An option set: one YAML map from option name to value. Reads go through a
// typed view that is rebuilt after every change; concurrent reads are safe,
// writes must not overlap reads.
class Options {
public:
  Options() = default;
  Options(const Options& other);
  Options& operator=(const Options& other);

  // A deep copy of the whole set.
  Options clone() const { return Options(*this); }

  // Loads `text` as one YAML document and copies every top-level pair in
  // document order, so a repeated key keeps its last value. An empty
  // document or a scalar root adds nothing; invalid YAML throws
  // YAML::ParserException (a std::runtime_error), and a text whose aliases
  // expand it far beyond its length throws marian::InputError.
  void parse(const std::string& text);

  // Copies each top-level pair of `node` if `overwrite` or the key is absent.
  void merge(const YAML::Node& node, bool overwrite = false);

  // The whole set as YAML text.
  std::string asYamlString() const;
  // A deep copy of the underlying YAML map.
  YAML::Node cloneToYamlNode() const;

  template <typename T>
  void set(const std::string& key, T value) {
    options_[key] = value;
    dirty_ = true;
  }

  template <typename T, typename... Args>
  void set(const std::string& key, T value, Args&&... more) {
    set(key, value);
    set(std::forward<Args>(more)...);
  }

  // The value of `key` as T; throws marian::InputError "Required option
  // '<key>' has not been set" when absent, and as OptionConverter does when
  // it cannot convert.
  template <typename T>
  T get(const std::string& key) const {
    const OptionValue* value = lookup(key);
    INPUT_ERROR_IF(!value, "Required option '{}' has not been set", key);
    return OptionConverter<T>::convert(*value);
  }

  // The value of `key` as T, or `defaultValue` when absent.
  template <typename T>
  T get(const std::string& key, T defaultValue) const {
    const OptionValue* value = lookup(key);
    return value ? OptionConverter<T>::convert(*value) : defaultValue;
  }

  // True if the key exists, even with a null value.
  bool has(const std::string& key) const { return lookup(key) != nullptr; }

  // False if absent; true for a non-empty sequence or non-empty scalar text;
  // throws marian::InputError "Wrong node type" for a null or map value.
  bool hasAndNotEmpty(const std::string& key) const;

private:
  const OptionValue* lookup(const std::string& key) const;

  YAML::Node options_{YAML::NodeType::Map};
  mutable std::map<std::string, OptionValue> view_;
  mutable std::atomic<bool> dirty_{true};
  mutable std::mutex viewMutex_;
};

}  // namespace marian
