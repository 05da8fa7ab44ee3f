#include "common/yaml_bounds.h"

#include "common/logging.h"

namespace marian {
namespace {

// Counts the nodes of `node` as a walk that follows aliases meets them,
// stopping once the count passes `budget`.
size_t countNodes(const YAML::Node& node, size_t budget) {
  size_t count = 1;
  if (!node.IsSequence() && !node.IsMap()) return count;
  for (auto it = node.begin(); it != node.end() && count <= budget; ++it) {
    if (node.IsMap()) {
      count += countNodes(it->first, budget - count);
      if (count <= budget) count += countNodes(it->second, budget - count);
    } else {
      count += countNodes(*it, budget - count);
    }
  }
  return count;
}

}  // namespace

YAML::Node loadBoundedYaml(const std::string& text, const std::string& source) {
  YAML::Node root = YAML::Load(text);
  const size_t budget = 4 * text.size() + 1024;
  INPUT_ERROR_IF(countNodes(root, budget) > budget,
                 "{}: the YAML text expands to more than {} nodes through its aliases", source,
                 budget);
  return root;
}

}  // namespace marian
