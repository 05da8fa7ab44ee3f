// Writes a small random TDNN-F network (MFCC and i-vector inputs) in the
// binary network format, for the numpy reference of the decodable.
// Usage: write_random_tdnnf OUT_FILE
#include <fstream>
#include <iostream>

#include "nnet3/nnet-random-tdnnf.h"

int main(int argc, char **argv) {
  if (argc != 2) {
    std::cerr << "Usage: write_random_tdnnf OUT_FILE\n";
    return 1;
  }
  kaldi::nnet3::RandomTdnnfConfig config;
  config.hidden_dim = 48;
  config.bottleneck_dim = 12;
  config.prefinal_dim = 16;
  config.num_pdfs = 10;
  config.strides = {1, 0, 3, 3};
  std::ofstream os(argv[1], std::ios::binary);
  kaldi::InitKaldiOutputStream(os, true);
  kaldi::nnet3::WriteRandomTdnnf(config, 3, os);
  if (!os) {
    std::cerr << "write_random_tdnnf: cannot write " << argv[1] << "\n";
    return 1;
  }
  return 0;
}
