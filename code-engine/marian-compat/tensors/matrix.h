#pragma once

#include <memory>
#include <vector>

namespace marian {

// Leaves new floats uninitialised, for buffers that are overwritten anyway.
template <class T>
struct UninitializedAllocator : std::allocator<T> {
  template <class U>
  struct rebind {
    typedef UninitializedAllocator<U> other;
  };
  UninitializedAllocator() = default;
  template <class U>
  UninitializedAllocator(const UninitializedAllocator<U>&) {}
  template <class U>
  void construct(U* p) {
    ::new (static_cast<void*>(p)) U;
  }
  template <class U, class... Args>
  void construct(U* p, Args&&... args) {
    ::new (static_cast<void*>(p)) U(std::forward<Args>(args)...);
  }
};

typedef std::vector<float, UninitializedAllocator<float>> FloatBuffer;

// A row-major float32 matrix: the unit of computation of the CPU forward pass.
struct Matrix {
  int rows{0};
  int cols{0};
  FloatBuffer data;

  Matrix() = default;
  Matrix(int rowCount, int colCount, float fill = 0.f)
      : rows(rowCount), cols(colCount), data((size_t)rowCount * colCount, fill) {}

  // A matrix whose values are left uninitialised.
  static Matrix uninitialized(int rowCount, int colCount) {
    Matrix m;
    m.rows = rowCount;
    m.cols = colCount;
    m.data.resize((size_t)rowCount * colCount);
    return m;
  }

  float* row(int r) { return data.data() + (size_t)r * cols; }
  const float* row(int r) const { return data.data() + (size_t)r * cols; }
};

}  // namespace marian
