#ifndef CODE_ENGINE_TRANSLATE_HANDLER_H_
#define CODE_ENGINE_TRANSLATE_HANDLER_H_

#include "code-engine.pb.h"
#include "models/model_task.h"
#include "token_id_converter.h"

// Translates the request's input sentences with one call of the pair's
// translation service (n-best listing out) and returns one output per
// listed sentence number, holding one alternative per listing line: the
// line's hypothesis decoded through `converter` and its final score (field
// 4; a negative zero as zero). No input sentences: an empty response, the
// service is not called. The service polls `should_stop` (from its own
// threads) while it works.
// Throws code_engine::RequestTooLarge for a request beyond the limits of
// request_limits.h (before the service is called), marian::WorkStopped once
// `should_stop` has returned true, std::runtime_error for a listing line
// with fewer than five fields and boost::bad_lexical_cast for a final score
// that is not a number.
code_engine::TranslationResponse HandleTranslate(const code_engine::TranslationRequest& request,
                                                 marian::StoppableServiceTask& service,
                                                 const code_engine::TokenIdConverter& converter,
                                                 const marian::ShouldStop& should_stop = {});

#endif  // CODE_ENGINE_TRANSLATE_HANDLER_H_
