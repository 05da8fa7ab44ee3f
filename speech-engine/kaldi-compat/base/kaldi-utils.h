// Small language helpers shared by every module.
#ifndef KALDI_BASE_KALDI_UTILS_H_
#define KALDI_BASE_KALDI_UTILS_H_

#include <strings.h>
#include <string>

#include "base/kaldi-types.h"

#define KALDI_DISALLOW_COPY_AND_ASSIGN(type) \
  type(const type &) = delete;               \
  void operator=(const type &) = delete

#define KALDI_STRCASECMP strcasecmp
#define KALDI_SWAP4(a) (a) = __builtin_bswap32(a)

namespace kaldi {

// A printable form of a character: itself if printable, else its code.
std::string CharToString(const char &c);

inline int MachineIsLittleEndian() {
  int check = 1;
  return (*reinterpret_cast<char *>(&check) != 0);
}

}  // namespace kaldi

#endif  // KALDI_BASE_KALDI_UTILS_H_
