// Fuzzes the readers of the engine's OpenFst files: the first byte selects
// the file (its value modulo 3), the rest is its content, written to a
// scratch file first where the reader takes a path. 0: the decoding graph
// through ReadConstFstFile, then every arc of it visited; 1: the
// grapheme-to-phoneme model through the phoneme converter; 2: a text symbol
// table as start-up reads words.txt.
#include <fst/fstlib.h>

#include <cstddef>
#include <cstdint>
#include <exception>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>

#include "base/kaldi-fuzz-util.h"
#include "fuzz_scratch_folder.h"
#include "io.h"
#include "phoneme_converter.h"

namespace {

std::unique_ptr<orvane_fuzz::ScratchFolder> folder;
// Where the decoding graph's visit leaves its sum, so that it is not optimized away.
volatile std::int64_t label_sum = 0;

std::string WriteScratchFile(const std::string &content) {
  const std::string path = folder->path() + "/model.fst";
  std::ofstream(path, std::ios::binary) << content;
  return path;
}

void ReadDecodingGraph(const std::string &content) {
  std::shared_ptr<const fst::ConstFst<fst::StdArc>> graph =
      speech_engine::ReadConstFstFile(WriteScratchFile(content));
  std::int64_t labels = 0;
  for (fst::StateIterator<fst::ConstFst<fst::StdArc>> state(*graph); !state.Done(); state.Next()) {
    for (fst::ArcIterator<fst::ConstFst<fst::StdArc>> arc(*graph, state.Value()); !arc.Done();
         arc.Next())
      labels += arc.Value().ilabel;
  }
  label_sum = labels;
}

void ReadGraphemeToPhonemeModel(const std::string &content) {
  try {
    speech_engine::PhonemeConverter converter(WriteScratchFile(content));
  } catch (const std::exception &) {
  }
}

void ReadTextSymbolTable(const std::string &content) {
  std::istringstream stream(content);
  std::unique_ptr<fst::SymbolTable> table(
      fst::SymbolTable::ReadText(stream, "words.txt", fst::SymbolTableTextOptions(false)));
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***) {
  kaldi::SetLogHandler(kaldi::DropFuzzLogMessages);
  folder = std::make_unique<orvane_fuzz::ScratchFolder>(ORVANE_BINARY_DIR, "fst_file_fuzzer");
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
  if (size == 0) return 0;
  const std::string content(reinterpret_cast<const char *>(data) + 1, size - 1);
  switch (data[0] % 3) {
    case 0: try { ReadDecodingGraph(content);
      } catch (const kaldi::KaldiFatalError &) {
      }
      break;
    case 1: ReadGraphemeToPhonemeModel(content); break;
    default: ReadTextSymbolTable(content); break;
  }
  return 0;
}
