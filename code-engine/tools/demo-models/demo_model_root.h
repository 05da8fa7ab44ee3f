#ifndef CODE_ENGINE_TOOLS_DEMO_MODELS_DEMO_MODEL_ROOT_H_
#define CODE_ENGINE_TOOLS_DEMO_MODELS_DEMO_MODEL_ROOT_H_

#include <string>

namespace code_engine_demo {

// Writes a model root for all 29 (kind, language) pairs under `root`: one
// seeded translation model and one seeded rescoring model (with its
// SentencePiece vocabulary) in root/models/, and every pair directory as a
// link to the model of its kind. The tokens are "t2", "t3", ... (token tk
// has id k). Throws std::runtime_error on failure.
void WriteDemoModelRoot(const std::string& root);

}  // namespace code_engine_demo

#endif  // CODE_ENGINE_TOOLS_DEMO_MODELS_DEMO_MODEL_ROOT_H_
