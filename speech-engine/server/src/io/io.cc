#include "io.h"

#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <utility>

#include "base/kaldi-error.h"
#include "fst_file_check.h"

namespace speech_engine {

namespace {

// The whole file, or "" if it cannot be opened.
std::string ReadWholeFile(const std::string &path) {
  std::ifstream file(path, std::ios::binary);
  if (!file.is_open()) return std::string();
  return std::string(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
}

// What makes `fst` unsafe to convert, or "": a start state or an arc target
// that it does not have, or states without a start state. The conversion to
// the constant form walks the graph and would read past its states.
std::string FindStateOutOfRange(const fst::Fst<fst::StdArc> &fst) {
  const fst::StdArc::StateId states = fst::CountStates(fst);
  const fst::StdArc::StateId start = fst.Start();
  if (start == fst::kNoStateId && states > 0)
    return "it has " + std::to_string(states) + " states and no start state";
  if (start != fst::kNoStateId && (start < 0 || start >= states))
    return "the start state " + std::to_string(start) + " is not among its " +
           std::to_string(states) + " states";
  for (fst::StateIterator<fst::Fst<fst::StdArc>> state(fst); !state.Done(); state.Next()) {
    for (fst::ArcIterator<fst::Fst<fst::StdArc>> arc(fst, state.Value()); !arc.Done(); arc.Next()) {
      const fst::StdArc::StateId next = arc.Value().nextstate;
      if (next < 0 || next >= states)
        return "an arc of state " + std::to_string(state.Value()) + " leads to state " +
               std::to_string(next) + ", not among its " + std::to_string(states) + " states";
    }
  }
  return std::string();
}

}  // namespace

std::unique_ptr<std::istream> KaldiFileStream(const std::string &path, bool *binary) {
  // Read from the file as it is parsed: a model file is not held in memory
  // beside what is read from it.
  auto stream = std::make_unique<std::ifstream>(path, std::ios::binary);
  if (stream->peek() != 0) {
    stream->clear();
    *binary = false;
    return stream;
  }
  stream->get();
  if (stream->peek() != 'B') {
    KALDI_ERR << "File " << path
              << " starts with a zero byte but not with the binary header; it is not a valid "
                 "model file";
  }
  stream->get();
  *binary = true;
  return stream;
}

void ReadIntegerVectorFile(const std::string &path, std::vector<kaldi::int32> *out) {
  out->clear();
  std::istringstream stream(ReadWholeFile(path));
  kaldi::int32 value;
  while (stream >> value) out->push_back(value);
}

kaldi::int32 ReadIntegerFile(const std::string &path) {
  std::vector<kaldi::int32> values;
  ReadIntegerVectorFile(path, &values);
  if (values.empty()) KALDI_ERR << "No integer could be read from " << path;
  return values[0];
}

// NOLINTNEXTLINE(performance-unnecessary-value-param): the interface takes it by value.
std::unique_ptr<fst::Fst<fst::StdArc>> ReadFstKaldiGenericFile(std::string path) {
  // Checked and parsed from the file itself: the graph's bytes are not held
  // in memory beside the graph read from them.
  std::ifstream stream(path, std::ios::binary);
  if (!stream.is_open()) KALDI_ERR << "Reading FST: error reading FST header from " << path;
  const FstFileFault fault = FindFstFileFault(stream);
  if (fault.part != FstFileFault::kNone) {
    KALDI_WARN << "Malformed FST file " << path << ": " << fault.what;
    if (fault.part == FstFileFault::kHeader)
      KALDI_ERR << "Reading FST: error reading FST header from " << path;
    KALDI_ERR << "Could not read fst from " << path;
  }
  fst::FstHeader header;
  if (!header.Read(stream, path))
    KALDI_ERR << "Reading FST: error reading FST header from " << path;
  if (header.ArcType() != fst::StdArc::Type())
    KALDI_ERR << "FST with arc type " << header.ArcType() << " is not supported.";
  fst::FstReadOptions options("<unspecified>", &header);
  std::unique_ptr<fst::Fst<fst::StdArc>> result(fst::Fst<fst::StdArc>::Read(stream, options));
  if (result == nullptr) KALDI_ERR << "Could not read fst from " << path;
  return result;
}

// NOLINTNEXTLINE(performance-unnecessary-value-param): the interface takes it by value.
std::shared_ptr<const fst::ConstFst<fst::StdArc>> ReadConstFstFile(std::string path) {
  std::unique_ptr<fst::Fst<fst::StdArc>> read = ReadFstKaldiGenericFile(path);
  if (dynamic_cast<fst::ConstFst<fst::StdArc> *>(read.get()) != nullptr)
    return std::shared_ptr<const fst::ConstFst<fst::StdArc>>(
        static_cast<fst::ConstFst<fst::StdArc> *>(read.release()));
  // A constant graph is read as it is; its user checks it.
  const std::string out_of_range = FindStateOutOfRange(*read);
  if (!out_of_range.empty())
    KALDI_ERR << "Could not read fst from " << path << ": " << out_of_range;
  return std::make_shared<const fst::ConstFst<fst::StdArc>>(*read);
}

}  // namespace speech_engine
