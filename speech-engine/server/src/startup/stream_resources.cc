/*
 * Gathers borrowed pointers into the loaded models, plus two numbers copied by value; the
 * initializer list must follow the field order of StreamResources.
 */
#include "stream_resources.h"

namespace speech_engine {

StreamResources StreamResourcesOf(const LoadedModels &models) {
  return StreamResources{&models.recognizer_config,      models.decoding_lm_rescorer.get(),
                         models.final_lm_rescorer.get(), models.hint_graph_creator.get(),
                         models.word_list.get(),         &models.vocabulary,
                         models.first_hint_word_id,      models.nonterm_phones_offset};
}

}  // namespace speech_engine
