#pragma once

#include <string>
#include <vector>

namespace marian {
namespace io {

// One named array of a model file: row-major data with its shape.
struct Item {
  std::string name;
  std::vector<int> shape;
  std::string dtype;  // numpy type text, e.g. "<f4" or "|i1"
  std::vector<char> bytes;

  size_t size() const {
    size_t count = 1;
    for (int dim : shape) count *= (size_t)dim;
    return count;
  }
  // The data read as float32; REQUIRES: dtype is "<f4".
  std::vector<float> floats() const;
};

}  // namespace io
}  // namespace marian
