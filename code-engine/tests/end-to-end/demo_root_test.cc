/*
 * Generates the demo model root, starts an engine on it and sends one translation and one
 * rescoring request. The answers are checked for shape and sign rather than for exact text or
 * scores.
 */
#include <gtest/gtest.h>

#include <filesystem>

#include "demo_model_root.h"
#include "engine_on_loopback.h"
#include "model_root.h"
#include "temporary_file.h"

namespace code_engine_testing {
namespace {

// The demo root that scripts/run starts the engine on when no model root is
// given: every pair loads, translates and rescores.
TEST(DemoModelRootTest, EveryPairLoadsAndServes) {
  TemporaryFile marker("");
  // The root is a directory beside the marker file, named after it, and is removed explicitly at
  // the end.
  const std::string root = marker.path() + ".root";
  code_engine_demo::WriteDemoModelRoot(root);
  {
    // The inner scope destroys the engine before the files it was started on are removed.
    EngineOnLoopback engine(root, 2);
    code_engine::TranslationRequest translation;
    translation.set_model(code_engine::MODEL_TRANSCRIPT_PARSER);
    translation.set_language(core::LANGUAGE_DEFAULT);
    translation.add_input_sentence("t2 t5 t7");
    code_engine::TranslationResponse translated = Translate(engine.port(), translation);
    ASSERT_EQ(translated.output_size(), 1);
    EXPECT_GE(translated.output(0).alternative_size(), 1);
    EXPECT_LE(translated.output(0).alternative_size(), 4);
    // Decoding puts a space before each token, so a decoded sentence starts with one.
    EXPECT_EQ(translated.output(0).alternative(0).sentence().front(), ' ');

    code_engine::RescoringRequest rescoring;
    rescoring.set_model(code_engine::MODEL_CONTEXTUAL_LANGUAGE_MODEL);
    rescoring.set_language(core::LANGUAGE_DART);
    auto* alternative = rescoring.add_alternative();
    alternative->set_input_sentence("t2 t5");
    alternative->set_output_sentence("t3 t4");
    code_engine::RescoringResponse rescored = Rescore(engine.port(), rescoring);
    ASSERT_EQ(rescored.alternative_size(), 1);
    // A line skipped for length scores 0, so a score strictly below zero shows that the
    // alternative really was scored.
    EXPECT_LT(rescored.alternative(0).score(), 0.0f);
  }
  std::filesystem::remove_all(root);
}

}  // namespace
}  // namespace code_engine_testing
