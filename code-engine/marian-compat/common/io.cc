/*
 * Gives access to model files through the npz reader, after a check of the file name's ending, and
 * converts raw entry bytes to floats or YAML.
 */
#include "common/io.h"

#include <cstring>
#include <stdexcept>

#include "common/logging.h"
#include "common/npz.h"
#include "common/yaml_bounds.h"

namespace marian {
namespace io {

std::vector<float> Item::floats() const {
  // The division rounds down, so leftover bytes that don't fill a float are ignored.
  std::vector<float> values(bytes.size() / sizeof(float));
  if (!values.empty())  // an empty array has no buffer to copy into
    std::memcpy(values.data(), bytes.data(), values.size() * sizeof(float));
  return values;
}

namespace {

void checkFormat(const std::string& fileName) {
  bool isNpz = fileName.size() >= 4 && fileName.compare(fileName.size() - 4, 4, ".npz") == 0;
  ABORT_IF(!isNpz, "Unknown model file format for file {}", fileName);
}

}  // namespace

std::vector<Item> loadItems(const std::string& fileName) {
  checkFormat(fileName);
  return npz::readAll(fileName);
}

void getYamlFromModel(YAML::Node& config, const std::string& varName, const std::string& fileName) {
  checkFormat(fileName);
  // The loop returns on its first pass; getting past it means that no entry had the name.
  for (const auto& item : npz::readEntry(fileName, varName)) {
    std::string text(item.bytes.begin(), item.bytes.end());
    // Without a NUL, find gives npos and the whole text is kept.
    text = text.substr(0, text.find('\0'));
    config = loadBoundedYaml(text, std::string(fileName).append(", entry ").append(varName));
    return;
  }
  throw std::runtime_error("npz_load: Error! Variable name " + varName + " not found in " +
                           fileName + "!\n");
}

}  // namespace io
}  // namespace marian
