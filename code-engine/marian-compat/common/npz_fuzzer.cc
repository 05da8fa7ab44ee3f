// Fuzzes the model-file reader: an input that starts with the npy magic is
// parsed as one npy array, any other is written to a file and read as a
// numpy zip archive, its "special:model.yml" entry as YAML too. The arrays
// read are then loaded into a graph as parameters. A malformed input may
// only end in an exception.
#include <cstddef>
#include <cstdint>
#include <fstream>
#include <string>
#include <vector>

#include "common/io.h"
#include "common/npz.h"
#include "fuzz_scratch_folder.h"
#include "graph/expression_graph.h"

namespace {

std::string* archive_path = nullptr;

std::vector<marian::io::Item> ReadItems(const std::string& bytes) {
  if (bytes.rfind("\x93NUMPY", 0) == 0) return {marian::npz::parseNpy("array", bytes, "input.npy")};
  std::ofstream(*archive_path, std::ios::binary | std::ios::trunc) << bytes;
  YAML::Node config;
  try {
    marian::io::getYamlFromModel(config, "special:model.yml", *archive_path);
  } catch (const std::exception&) {
    // the entry may be absent or damaged; the arrays are read all the same
  }
  return marian::npz::readAll(*archive_path);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  static orvane_fuzz::ScratchFolder folder(ORVANE_BINARY_DIR, "marian_npz_fuzzer");
  archive_path = new std::string(folder.path() + "/model.npz");
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string bytes(reinterpret_cast<const char*>(data), size);
  try {
    std::vector<marian::io::Item> items = ReadItems(bytes);
    marian::ExpressionGraph graph(true);
    graph.loadParameters(items, "F0::", *archive_path);
    for (const auto& item : items)
      if (item.dtype == "<f4") (void)item.floats();
  } catch (const std::exception&) {
    // a refused input
  }
  return 0;
}
