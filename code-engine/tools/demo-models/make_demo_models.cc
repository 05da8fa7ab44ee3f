// Writes the code engine's demo model root (small seeded models for all 29
// pairs, sharing their files through links):
//   make-code-engine-demo-models --out ROOT
#include <iostream>
#include <string>

#include "demo_model_root.h"

int main(int argc, char** argv) {
  if (argc != 3 || std::string(argv[1]) != "--out") {
    std::cerr << "usage: make-code-engine-demo-models --out ROOT\n";
    return 2;
  }
  try {
    code_engine_demo::WriteDemoModelRoot(argv[2]);
  } catch (const std::exception& e) {
    std::cerr << "make-code-engine-demo-models: " << e.what() << "\n";
    return 1;
  }
  return 0;
}
