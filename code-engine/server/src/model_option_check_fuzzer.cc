// Fuzzes the reading of a pair's options: the input is the text of a
// "config.yml", parsed as the model loader parses it (with the model and
// vocabulary paths appended) and checked as the loader checks it, for a
// translation kind and for the rescoring kind; the set is then written back
// as YAML text. A malformed input may only end in an exception.
#include <cstddef>
#include <cstdint>
#include <string>

#include "common/options.h"
#include "model_loader.h"
#include "model_option_check.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  for (code_engine::Model kind :
       {code_engine::MODEL_AUTO_STYLE, code_engine::MODEL_CONTEXTUAL_LANGUAGE_MODEL}) {
    try {
      auto options = marian::New<marian::Options>();
      options->parse(ModelOptionText(kind, "/m/export//pair/", text));
      (void)options->asYamlString();
      code_engine::CheckServiceOptions(kind, *options);
      code_engine::CheckModelOptions(kind, *options);
    } catch (const std::exception&) {
      // a refused input
    }
  }
  return 0;
}
