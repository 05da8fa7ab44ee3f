/*
 * Resolves and creates output paths, writes text files, and fills matrices with repeatable random
 * values.
 */
#include "model_file_output.h"

#include <filesystem>
#include <random>

namespace speech_model {

// An absolute `relative` would replace the root, as the path operator / does.
std::string PrepareModelPath(const std::string &root, const std::string &relative) {
  std::filesystem::path path = std::filesystem::path(root) / relative;
  std::filesystem::create_directories(path.parent_path());
  return path.string();
}

void WriteTextFile(const std::string &root, const std::string &relative,
                   const std::string &content) {
  std::string path = PrepareModelPath(root, relative);
  std::ofstream os(path, std::ios::binary);
  os << content;
  // Also catches a failed open, since writing to an unopened stream leaves it in a failed state.
  if (!os) KALDI_ERR << "Could not write " << path;
}

void FillGaussian(unsigned seed, double scale, kaldi::MatrixBase<double> *m) {
  // Values are drawn row by row from one generator, so changing the column count shifts the values
  // of every row after the first.
  std::mt19937 generator(seed);
  std::normal_distribution<double> normal(0.0, scale);
  for (kaldi::MatrixIndexT r = 0; r < m->NumRows(); r++)
    for (kaldi::MatrixIndexT c = 0; c < m->NumCols(); c++) (*m)(r, c) = normal(generator);
}

}  // namespace speech_model
