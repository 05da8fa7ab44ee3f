// A check of an OpenFst file against its own size, made before the FST
// library reads it: the library trusts the lengths and counts of a file and
// allocates what they claim.
#ifndef SPEECH_ENGINE_SERVER_SRC_IO_FST_FILE_CHECK_H_
#define SPEECH_ENGINE_SERVER_SRC_IO_FST_FILE_CHECK_H_

#include <istream>
#include <string>

namespace speech_engine {

// What is wrong with an FST file; `part` kNone when nothing was found.
struct FstFileFault {
  enum Part { kNone, kHeader, kBody };
  Part part = kNone;
  std::string what;  // the field, the value found and what it had to fit
};

// Parses the FST file that starts at the read position of `is`: its header,
// the symbol tables it carries and, for the types "const" and "vector" of
// standard arcs, the layout of its states. Finds a header string longer than
// the bytes left (kHeader); in the body (kBody): a count that is negative or
// does not fit in the bytes left, a symbol table with a wrong magic number,
// a start state out of range, const states whose arcs lie outside the arc
// array, vector arcs that lead to no state, and other FST types of standard
// arcs (whose layout is not checked). A header with a wrong magic number, a
// truncated header and other arc types are left to the FST library's reader,
// which refuses them before allocating. A stream that cannot tell its size
// is not checked. Leaves the stream at the position where it started.
FstFileFault FindFstFileFault(std::istream &is);

}  // namespace speech_engine

#endif  // SPEECH_ENGINE_SERVER_SRC_IO_FST_FILE_CHECK_H_
