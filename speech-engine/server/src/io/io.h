// Readers that turn the speech engine's model files into streams, integer
// lists and FSTs; paths are plain file paths.
#ifndef SPEECH_ENGINE_SERVER_SRC_IO_IO_H_
#define SPEECH_ENGINE_SERVER_SRC_IO_IO_H_

#include <fst/fstlib.h>

#include <istream>
#include <memory>
#include <string>
#include <vector>

#include "base/kaldi-types.h"

namespace speech_engine {

// A stream over the file, positioned after the binary
// header "\0B" if there is one. *binary is set to true for a binary file and
// false otherwise. A missing file gives an empty text-mode stream. A file
// that starts with a zero byte not followed by 'B' raises a Kaldi error
// naming the path.
std::unique_ptr<std::istream> KaldiFileStream(const std::string &path, bool *binary);

// Replaces *out with the decimal int32 values at the start of the file, up
// to the first text that is not one (or the end). A missing file gives [].
void ReadIntegerVectorFile(const std::string &path, std::vector<kaldi::int32> *out);

// The first integer of the file; raises a Kaldi error naming the path if the
// file holds none.
kaldi::int32 ReadIntegerFile(const std::string &path);

// Reads an FST of standard arcs, of the type "const" or "vector". Raises a
// Kaldi error for an unreadable header, another arc type or an unreadable
// body, and, after a warning that says what is wrong, for a file whose
// lengths and counts do not fit in it (FindFstFileFault). Never null.
std::unique_ptr<fst::Fst<fst::StdArc>> ReadFstKaldiGenericFile(std::string path);

// The FST of the file as a const FST, converted only if it is of another
// type.
std::shared_ptr<const fst::ConstFst<fst::StdArc>> ReadConstFstFile(std::string path);

}  // namespace speech_engine

#endif  // SPEECH_ENGINE_SERVER_SRC_IO_IO_H_
