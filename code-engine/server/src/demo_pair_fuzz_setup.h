// The model setup of the handlers' fuzz targets: one pair of the demo model
// root, written to a scratch folder and loaded once.
#ifndef CODE_ENGINE_DEMO_PAIR_FUZZ_SETUP_H_
#define CODE_ENGINE_DEMO_PAIR_FUZZ_SETUP_H_

#include <string>

#include "demo_model_root.h"
#include "fuzz_scratch_folder.h"
#include "model_loader.h"

// Registries holding only the demo root's pair `key`, loaded from a root
// written below `build_dir` for the fuzz target `name`; never freed.
inline ModelRegistries* LoadDemoPair(const ModelKey& key, const std::string& build_dir,
                                     const std::string& name) {
  orvane_fuzz::ScratchFolder folder(build_dir, name);
  code_engine_demo::WriteDemoModelRoot(folder.path());
  auto* registries = new ModelRegistries();
  LoadModels(key.first, {key.second}, folder.path(), *registries);
  return registries;
}

#endif  // CODE_ENGINE_DEMO_PAIR_FUZZ_SETUP_H_
