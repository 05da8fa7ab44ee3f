#pragma once

#include <cstddef>
#include <vector>

namespace marian {
namespace data {

// Word alignment of a sentence pair: (source position, target position, weight).
class WordAlignment {
public:
  struct Point {
    size_t srcPos;
    size_t tgtPos;
    float prob;
  };

  WordAlignment() = default;
  explicit WordAlignment(std::vector<Point> points) : points_(std::move(points)) {}

  size_t size() const { return points_.size(); }
  const std::vector<Point>& points() const { return points_; }

private:
  std::vector<Point> points_;
};

}  // namespace data
}  // namespace marian
