#pragma once

#include <string>
#include <vector>

#include <yaml-cpp/yaml.h>

#include "common/io_item.h"

namespace marian {
namespace io {

// Every array of a model file; aborts "Unknown model file format for file
// <path>" unless the path ends in ".npz". Read errors throw
// std::runtime_error naming the file and entry.
std::vector<Item> loadItems(const std::string& fileName);

// Parses the NUL-terminated YAML text stored in entry `varName` (normally
// "special:model.yml") into `config`. Throws std::runtime_error when the
// entry is missing or the YAML is invalid or expands far beyond its length.
void getYamlFromModel(YAML::Node& config, const std::string& varName, const std::string& fileName);

}  // namespace io
}  // namespace marian
