// Fixed-width integer and floating-point types used throughout the library.
#ifndef KALDI_BASE_KALDI_TYPES_H_
#define KALDI_BASE_KALDI_TYPES_H_

#include <cstdint>

namespace kaldi {

// The float type of acoustic and feature computations.
typedef float BaseFloat;

typedef std::int8_t int8;
typedef std::int16_t int16;
typedef std::int32_t int32;
typedef std::int64_t int64;
typedef std::uint8_t uint8;
typedef std::uint16_t uint16;
typedef std::uint32_t uint32;
typedef std::uint64_t uint64;
typedef float float32;
typedef double double64;

}  // namespace kaldi

#endif  // KALDI_BASE_KALDI_TYPES_H_
