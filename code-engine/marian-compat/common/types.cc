/*
 * Converts element types to names and back by searching one shared table, so both directions
 * agree. A name that is not in the table throws, while a type that is not in it yields "unknown".
 */
#include "common/types.h"

#include <utility>

#include "common/logging.h"

namespace marian {
namespace {

// A new type needs a row here, or its name is rejected and it prints as "unknown".
const std::pair<const char*, Type> kTypeNames[] = {{"int8", Type::int8},
                                                   {"int16", Type::int16},
                                                   {"int32", Type::int32},
                                                   {"int64", Type::int64},
                                                   {"uint8", Type::uint8},
                                                   {"uint16", Type::uint16},
                                                   {"uint32", Type::uint32},
                                                   {"uint64", Type::uint64},
                                                   {"float16", Type::float16},
                                                   {"float32", Type::float32},
                                                   {"float64", Type::float64},
                                                   {"packed16", Type::packed16},
                                                   {"packed8avx2", Type::packed8avx2},
                                                   {"packed8avx512", Type::packed8avx512}};

}  // namespace

// The comparison is exact and case-sensitive: "float32" is found, "Float32" throws.
Type typeFromString(const std::string& name) {
  for (const auto& entry : kTypeNames)
    if (name == entry.first) return entry.second;
  INPUT_ERROR("Unknown type {}", name);
}

std::string typeToString(Type type) {
  for (const auto& entry : kTypeNames)
    if (type == entry.second) return entry.first;
  return "unknown";
}

}  // namespace marian
