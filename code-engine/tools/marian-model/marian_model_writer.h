#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace code_engine_testing {

// One array of a numpy archive.
struct NpzArray {
  std::string name;        // without ".npy"
  std::vector<int> shape;  // vectors are written as [1, n]
  std::string dtype;       // "<f4" or "<i1"
  std::string bytes;       // row-major little-endian data
};

// Writes arrays as the translation toolkit writes model files: stored zip
// entries (no compression, extras or data descriptors, time 0), float
// arrays sorted by name, "special:" arrays last. Writes `path` + "$$" and
// renames it over `path`. Throws std::runtime_error on I/O failure.
void WriteMarianNpz(const std::string& path, std::vector<NpzArray> arrays);

// Sizes and architecture of a seeded random transformer.
struct ModelSpec {
  int vocab = 20;  // ids 0 "</s>", 1 "<unk>", then tokens "2", "3", ...
  int dimEmb = 16;
  int heads = 2;
  int dimFfn = 32;
  int encDepth = 1;
  int decDepth = 1;
  int ffnDepth = 2;
  std::string activation = "swish";
  std::string preprocess = "";
  std::string postprocess = "dan";
  std::string postprocessEmb = "d";
  bool tiedAll = false;
  uint32_t seed = 1;
  bool rescoring = false;  // a rescoring config.yml and a vocab.spm (vocab <= 4096)
};

// Writes a model directory: model.npz (with its "special:model.yml"),
// exposed_vocab.yml, tokens.txt (token "t<k + 2>" on line k) and config.yml
// with every run option the services read; rescoring directories also get
// vocab.spm, a word-level SentencePiece model with the same ids. Creates
// `dir` if needed. Throws std::runtime_error on failure.
void WriteModelDirectory(const std::string& dir, const ModelSpec& spec);

}  // namespace code_engine_testing
