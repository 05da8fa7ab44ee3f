/*
 * Classifies a YAML node by trying the narrowest scalar type first and recursing into sequences; a
 * map records only its kind, without its contents.
 */
#include "common/option_value.h"

namespace marian {

OptionValue OptionValue::fromYaml(const YAML::Node& node) {
  OptionValue value;
  if (node.IsSequence()) {
    value.kind = Kind::sequence;
    for (const auto& element : node) value.elements.push_back(fromYaml(element));
  } else if (node.IsMap()) {
    value.kind = Kind::map;
  } else if (node.IsScalar()) {
    const std::string& text = node.Scalar();
    // Keeps one-letter values such as "y" or "N" as text, although the YAML decoder would accept
    // them as booleans.
    bool singleLetter =
        text.size() == 1 && std::string("nyNYtfTF").find(text[0]) != std::string::npos;
    if (!singleLetter && YAML::convert<bool>::decode(node, value.boolean)) {
      value.kind = Kind::boolean;
    } else if (YAML::convert<int64_t>::decode(node, value.integer)) {
      value.kind = Kind::integer;
    } else if (YAML::convert<double>::decode(node, value.real)) {
      value.kind = Kind::real;
    } else {
      value.kind = Kind::text;
      value.text = text;
    }
  }
  return value;
}

}  // namespace marian
