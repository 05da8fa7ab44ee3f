/*
 * Finds how much of a stream is left by seeking to its end and back, then compares counts with
 * that figure. CheckCountFitsStream turns a misfit into an error.
 */
#include "base/io-limits.h"

#include "base/kaldi-error.h"

namespace kaldi {

int64 BytesLeftInStream(std::istream &is) {
  if (!is.good()) return 0;  // at its end or failed: nothing more can be read
  const std::streampos here = is.tellg();
  if (here == std::streampos(-1)) {
    is.clear();
    return -1;
  }
  is.seekg(0, std::ios::end);
  const std::streampos end = is.tellg();
  // A failed seek sets failbit, which would make the seek back fail too.
  is.clear();
  is.seekg(here);
  if (end == std::streampos(-1) || end < here) return -1;
  return static_cast<int64>(end - here);
}

bool CountFitsStream(std::istream &is, int64 count, int64 item_bytes) {
  if (count < 0) return false;
  if (count == 0 || item_bytes <= 0) return true;
  const int64 left = BytesLeftInStream(is);
  // Dividing avoids overflow in count * item_bytes: with 10 bytes left and 4-byte items, 10 / 4 is
  // 2, so a count of 3 is refused.
  return left < 0 || count <= left / item_bytes;
}

void CheckCountFitsStream(std::istream &is, int64 count, int64 item_bytes, const char *what) {
  if (count < 0) {
    is.clear();
    KALDI_ERR << what << ": negative count " << count << " at file position " << is.tellg();
  }
  if (CountFitsStream(is, count, item_bytes)) return;
  KALDI_ERR << what << ": count " << count << " of " << item_bytes
            << "-byte items does not fit in the " << BytesLeftInStream(is)
            << " bytes left, at file position " << is.tellg();
}

}  // namespace kaldi
