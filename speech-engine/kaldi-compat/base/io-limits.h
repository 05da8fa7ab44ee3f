// Bounds for readers of untrusted files: a count read from a stream is
// checked against the bytes that remain before anything is allocated for it.
#ifndef KALDI_BASE_IO_LIMITS_H_
#define KALDI_BASE_IO_LIMITS_H_

#include <istream>

#include "base/kaldi-types.h"

namespace kaldi {

// The number of bytes between the read position of `is` and its end: 0 for
// a stream at its end or failed, -1 when a good stream cannot tell (it is not
// seekable). Leaves the position and the state of a good stream as they were.
int64 BytesLeftInStream(std::istream &is);

// Raises an error unless `count` items of at least `item_bytes` bytes each
// fit in what remains of `is` (computed without overflow). The message names
// `what`, the count, the bytes needed and left, and the file position. A
// negative count is an error too. A stream that cannot tell its size passes.
void CheckCountFitsStream(std::istream &is, int64 count, int64 item_bytes, const char *what);

// True when `count` items of `item_bytes` bytes each fit in what remains of
// `is` (always for a stream that cannot tell its size); false for a negative
// count.
bool CountFitsStream(std::istream &is, int64 count, int64 item_bytes);

}  // namespace kaldi

#endif  // KALDI_BASE_IO_LIMITS_H_
