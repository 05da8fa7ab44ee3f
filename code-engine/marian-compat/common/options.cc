/*
 * Stores options as a YAML map and answers reads from a typed view of it. Changes touch only the
 * map and set a dirty flag; the next lookup rebuilds the whole view under a mutex. Nodes are
 * cloned on the way in and out, because YAML nodes otherwise share their data.
 */
#include "common/options.h"

#include "common/yaml_bounds.h"

namespace marian {

Options::Options(const Options& other) : options_(other.cloneToYamlNode()) {}

Options& Options::operator=(const Options& other) {
  if (this != &other) {
    options_ = other.cloneToYamlNode();
    dirty_ = true;
  }
  return *this;
}

void Options::parse(const std::string& text) {
  YAML::Node root = loadBoundedYaml(text, "option text");
  if (!root.IsMap()) return;
  for (const auto& pair : root) options_[pair.first.Scalar()] = YAML::Clone(pair.second);
  dirty_ = true;
}

void Options::merge(const YAML::Node& node, bool overwrite) {
  if (!node.IsMap()) return;
  // Indexing through a const reference yields an undefined node for a missing key and leaves the
  // map unchanged.
  const YAML::Node& existing = options_;
  for (const auto& pair : node) {
    const std::string key = pair.first.Scalar();
    if (overwrite || !existing[key].IsDefined()) options_[key] = YAML::Clone(pair.second);
  }
  dirty_ = true;
}

std::string Options::asYamlString() const {
  YAML::Emitter out;
  out << options_;
  return out.c_str();
}

YAML::Node Options::cloneToYamlNode() const { return YAML::Clone(options_); }

bool Options::hasAndNotEmpty(const std::string& key) const {
  const OptionValue* value = lookup(key);
  if (!value) return false;
  switch (value->kind) {
    case OptionValue::Kind::sequence: return !value->elements.empty();
    case OptionValue::Kind::text: return !value->text.empty();
    case OptionValue::Kind::boolean:
    case OptionValue::Kind::integer:
    case OptionValue::Kind::real: return true;
    default: INPUT_ERROR("Wrong node type");
  }
}

const OptionValue* Options::lookup(const std::string& key) const {
  if (dirty_) {
    std::lock_guard<std::mutex> lock(viewMutex_);
    // Another reader may have rebuilt the view while this one waited for the lock.
    if (dirty_) {
      view_.clear();
      for (const auto& pair : options_)
        view_[pair.first.Scalar()] = OptionValue::fromYaml(pair.second);
      // Cleared last, since readers that see false use the view without locking.
      dirty_ = false;
    }
  }
  auto found = view_.find(key);
  return found == view_.end() ? nullptr : &found->second;
}

}  // namespace marian
