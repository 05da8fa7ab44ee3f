// Fuzzes the translate handler: the input is a request body, parsed as the
// route parses it (a body that does not parse is used with what was read)
// and translated with the demo root's (auto-style, python) pair, whichever
// pair the request names. A request beyond the engine's limits is refused,
// as the route refuses it.
#include <cstddef>
#include <cstdint>

#include "demo_pair_fuzz_setup.h"
#include "request_limits.h"
#include "translate_handler.h"

namespace {

const ModelKey kPair(code_engine::MODEL_AUTO_STYLE, core::LANGUAGE_PYTHON);
ModelRegistries* registries = nullptr;

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  registries = LoadDemoPair(kPair, ORVANE_BINARY_DIR, "translate_handler_fuzzer");
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  code_engine::TranslationRequest request;
  (void)request.ParseFromArray(data, static_cast<int>(size));
  try {
    HandleTranslate(request, *registries->translators.at(kPair), *registries->converters.at(kPair));
  } catch (const code_engine::RequestTooLarge&) {
    // Answered with 413 by the route.
  }
  return 0;
}
