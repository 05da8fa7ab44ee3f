#pragma once

#include <string>

namespace marian {

// Element types a graph may hold; this CPU layer computes in float32 only.
enum class Type {
  int8,
  int16,
  int32,
  int64,
  uint8,
  uint16,
  uint32,
  uint64,
  float16,
  float32,
  float64,
  packed16,
  packed8avx2,
  packed8avx512
};

// Parses a precision name; aborts "Unknown type <name>" for anything else.
Type typeFromString(const std::string& name);
std::string typeToString(Type type);

}  // namespace marian
