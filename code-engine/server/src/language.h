#ifndef CODE_ENGINE_LANGUAGE_H_
#define CODE_ENGINE_LANGUAGE_H_

#include <string>

#include "code-engine.pb.h"
#include "core.pb.h"

// The lower-case name of a language without its prefix ("java",
// "cplusplus", "default"); the empty text for any value that names no
// programming language (0, 6, 7, above 16, negative).
std::string LanguageToString(core::Language language);

namespace code_engine {

// The directory piece of a model kind, with its leading and trailing slash
// ("/auto-style/"); the empty text for a value that is no kind.
std::string ModelKindPiece(Model kind);

// The model directory of a pair: root + "/export/" + kind piece + language
// text + "/". The kind piece's own leading slash doubles the one after
// "export": "/m" and (1, java) give "/m/export//auto-style/java/".
std::string ModelDirectory(const std::string& root, Model kind, core::Language language);

}  // namespace code_engine

#endif  // CODE_ENGINE_LANGUAGE_H_
