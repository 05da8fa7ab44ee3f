// Helpers for the fuzz targets of the model-file readers: the input is one
// selector byte followed by the bytes of a model file.
#ifndef KALDI_BASE_KALDI_FUZZ_UTIL_H_
#define KALDI_BASE_KALDI_FUZZ_UTIL_H_

#include <cstddef>
#include <cstdint>
#include <sstream>
#include <string>

#include "base/io-funcs.h"
#include "base/kaldi-error.h"

namespace kaldi {

// Drops every message, so that the reports of rejected inputs do not slow
// the fuzzing down. A failed assertion still ends the process.
inline void DropFuzzLogMessages(const LogMessageEnvelope &, const char *) {}

// Calls read(selector, stream, binary) on the bytes after the selector byte,
// given the mode their "\0B" header tells, as the engine opens a model file.
// Inputs with no selector or an invalid header are skipped; an error that
// the reader raises ends the input. Messages are dropped from the first
// input on.
template <class Read>
void ReadFuzzedModelFile(const std::uint8_t *data, std::size_t size, Read read) {
  static const LogHandler kDefaultHandler = SetLogHandler(DropFuzzLogMessages);
  (void)kDefaultHandler;
  if (size == 0) return;
  std::istringstream stream(std::string(reinterpret_cast<const char *>(data) + 1, size - 1));
  bool binary = false;
  if (!InitKaldiInputStream(stream, &binary)) return;
  try {
    read(data[0], stream, binary);
  } catch (const KaldiFatalError &) {
  }
}

// A reader of one kind of object, for the tables of the fuzz targets.
using FuzzReader = void (*)(std::istream &is, bool binary);

// Reads an Object with its Read method.
template <class Object>
void ReadFuzzedObject(std::istream &is, bool binary) {
  Object object;
  object.Read(is, binary);
}

// As above, with the reader readers[selector % N].
template <std::size_t N>
void ReadFuzzedModelFile(const std::uint8_t *data, std::size_t size,
                         const FuzzReader (&readers)[N]) {
  ReadFuzzedModelFile(data, size, [&readers](std::uint8_t selector, std::istream &is, bool binary) {
    readers[selector % N](is, binary);
  });
}

}  // namespace kaldi

#endif  // KALDI_BASE_KALDI_FUZZ_UTIL_H_
