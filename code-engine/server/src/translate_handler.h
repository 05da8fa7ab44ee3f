#ifndef CODE_ENGINE_TRANSLATE_HANDLER_H_
#define CODE_ENGINE_TRANSLATE_HANDLER_H_

#include "code-engine.pb.h"
#include "models/model_task.h"
#include "token_id_converter.h"

// Translates the request's input sentences with one call of the pair's
// translation service (n-best listing out) and returns one output per
// listed sentence number, holding one alternative per listing line: the
// line's hypothesis decoded through `converter` and its final score (field
// 4). No input sentences: an empty response, the service is not called.
// Throws std::runtime_error for a listing line with fewer than five fields
// and boost::bad_lexical_cast for a final score that is not a number.
code_engine::TranslationResponse HandleTranslate(const code_engine::TranslationRequest& request,
                                                 marian::ModelServiceTask& service,
                                                 const code_engine::TokenIdConverter& converter);

#endif  // CODE_ENGINE_TRANSLATE_HANDLER_H_
