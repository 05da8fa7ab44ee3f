// File output helpers shared by the model writers.
#ifndef SPEECH_ENGINE_TOOLS_SPEECH_MODEL_MODEL_FILE_OUTPUT_H_
#define SPEECH_ENGINE_TOOLS_SPEECH_MODEL_MODEL_FILE_OUTPUT_H_

#include <fstream>
#include <string>

#include "matrix/kaldi-matrix.h"

namespace speech_model {

// The full path of `relative` under the root, its folder created.
std::string PrepareModelPath(const std::string &root, const std::string &relative);

// Writes a library object (with the binary header when binary).
template <class Object>
void WriteLibraryObject(const Object &object, const std::string &root, const std::string &relative,
                        bool binary) {
  std::string path = PrepareModelPath(root, relative);
  std::ofstream os(path, std::ios::binary);
  kaldi::InitKaldiOutputStream(os, binary);
  object.Write(os, binary);
  if (!os) KALDI_ERR << "Could not write " << path;
}

// Writes a text file.
void WriteTextFile(const std::string &root, const std::string &relative,
                   const std::string &content);

// Standard normal values from a fixed seed.
void FillGaussian(unsigned seed, double scale, kaldi::MatrixBase<double> *m);

}  // namespace speech_model

#endif  // SPEECH_ENGINE_TOOLS_SPEECH_MODEL_MODEL_FILE_OUTPUT_H_
