// Fuzzes the rescore handler: the input is a request body, parsed as the
// route parses it (a body that does not parse is used with what was read)
// and scored with the demo root's (contextual-language-model, python) pair,
// whichever pair the request names. A request beyond the engine's limits is
// refused, as the route refuses it.
#include <cstddef>
#include <cstdint>

#include "demo_pair_fuzz_setup.h"
#include "request_limits.h"
#include "rescore_handler.h"

namespace {

const ModelKey kPair(code_engine::MODEL_CONTEXTUAL_LANGUAGE_MODEL, core::LANGUAGE_PYTHON);
ModelRegistries* registries = nullptr;

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  registries = LoadDemoPair(kPair, ORVANE_BINARY_DIR, "rescore_handler_fuzzer");
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  code_engine::RescoringRequest request;
  (void)request.ParseFromArray(data, static_cast<int>(size));
  try {
    HandleRescore(request, *registries->rescorers.at(kPair), *registries->converters.at(kPair));
  } catch (const code_engine::RequestTooLarge&) {
    // Answered with 413 by the route.
  }
  return 0;
}
