/*
 * Turns a model kind and a language into the directory that holds the pair's files. ModelDirectory
 * joins the root with the texts of ModelKindPiece and LanguageToString, which have to match the
 * directory names on disk. A value without a name adds empty text instead of failing, so the
 * mistake surfaces only when a file under the resulting path is opened.
 */
#include "language.h"

std::string LanguageToString(core::Language language) {
  switch (language) {
    case core::LANGUAGE_JAVA: return "java";
    case core::LANGUAGE_PYTHON: return "python";
    case core::LANGUAGE_JAVASCRIPT: return "javascript";
    case core::LANGUAGE_SCSS: return "scss";
    case core::LANGUAGE_HTML: return "html";
    case core::LANGUAGE_DART: return "dart";
    case core::LANGUAGE_KOTLIN: return "kotlin";
    case core::LANGUAGE_CPLUSPLUS: return "cplusplus";
    case core::LANGUAGE_BASH: return "bash";
    case core::LANGUAGE_DEFAULT: return "default";
    case core::LANGUAGE_CSHARP: return "csharp";
    case core::LANGUAGE_GO: return "go";
    case core::LANGUAGE_RUST: return "rust";
    case core::LANGUAGE_RUBY: return "ruby";
    default: return "";
  }
}

namespace code_engine {

std::string ModelKindPiece(Model kind) {
  switch (kind) {
    case MODEL_AUTO_STYLE: return "/auto-style/";
    case MODEL_CONTEXTUAL_LANGUAGE_MODEL: return "/contextual-language-model/";
    case MODEL_TRANSCRIPT_PARSER: return "/transcript-parser/";
    default: return "";
  }
}

std::string ModelDirectory(const std::string& root, Model kind, core::Language language) {
  return root + "/export/" + ModelKindPiece(kind) + LanguageToString(language) + "/";
}

}  // namespace code_engine
