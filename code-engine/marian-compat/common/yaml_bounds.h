#pragma once

#include <cstddef>
#include <string>

#include <yaml-cpp/yaml.h>

namespace marian {

// Loads `text` as one YAML document and throws marian::InputError naming
// `source` when the document, with every alias expanded, holds more nodes
// than a document without aliases of four times that length could (so that
// a small text cannot make the option views, which copy aliased values,
// grow without bound). Invalid YAML throws YAML::ParserException as usual.
YAML::Node loadBoundedYaml(const std::string& text, const std::string& source);

}  // namespace marian
