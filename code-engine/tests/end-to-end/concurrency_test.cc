/*
 * Checks how an engine on the loopback copes with simultaneous requests: a busy pair must not hold
 * up another pair or the status route, and parallel answers must not be mixed up. Requests run in
 * std::async tasks, while two of the tests lock the java pair's mutex in the engine's registries
 * to keep its translations waiting. That lock has to be released before the waiting answers are
 * collected, or the test waits for itself.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <mutex>
#include <thread>
#include <vector>

#include "engine_on_loopback.h"
#include "model_root.h"
#include "reference_listing.h"

namespace code_engine_testing {
namespace {

using code_engine::MODEL_AUTO_STYLE;

code_engine::TranslationRequest OneSentence(core::Language language, const std::string& words) {
  code_engine::TranslationRequest request;
  request.set_model(MODEL_AUTO_STYLE);
  request.set_language(language);
  request.add_input_sentence(words);
  return request;
}

TEST(ConcurrencyTest, OnePairAtATimeWhileOtherPairsGoOn) {
  TemporaryModelRoot root;
  EngineOnLoopback engine(root.path(), 4);
  const ReferenceSentence sentence = ReferenceSentences("service-auto-style-java.txt")[0];
  code_engine::TranslationResponse expected;
  *expected.add_output() = sentence.output;

  // While the test holds the java pair's mutex, a java request waits and a
  // python request is answered.
  std::unique_lock<std::mutex> java(
      engine.registries().mutexes.at({MODEL_AUTO_STYLE, core::LANGUAGE_JAVA}));
  // The future's destructor waits for its task, and it runs before the lock's. Leaving the test
  // before java.unlock() would therefore hang, which is why a fatal assertion does not belong in
  // between.
  auto waiting = std::async(std::launch::async, [&] {
    return Translate(engine.port(), OneSentence(core::LANGUAGE_JAVA, sentence.words));
  });
  EXPECT_TRUE(SameTranslations(
      Translate(engine.port(), OneSentence(core::LANGUAGE_PYTHON, sentence.words)), expected));
  // The python answer has already arrived, so the java request is held by its own pair's mutex and
  // not by a slow engine.
  EXPECT_EQ(waiting.wait_for(std::chrono::milliseconds(300)), std::future_status::timeout);
  java.unlock();
  EXPECT_TRUE(SameTranslations(waiting.get(), expected));
}

TEST(ConcurrencyTest, TwoHundredConcurrentRequestsAreAllAnsweredCorrectly) {
  TemporaryModelRoot root;
  EngineOnLoopback engine(root.path(), 8);
  const std::vector<ReferenceSentence> sentences =
      ReferenceSentences("service-auto-style-java.txt");
  const core::Language languages[] = {core::LANGUAGE_JAVA, core::LANGUAGE_GO, core::LANGUAGE_RUBY};

  constexpr int kRequests = 200;
  std::vector<std::future<bool>> answers;
  // Holds back the tasks until all are created, so that the requests overlap instead of trickling
  // in as threads start.
  std::promise<void> start;
  std::shared_future<void> started = start.get_future().share();
  for (int i = 0; i < kRequests; ++i) {
    answers.push_back(std::async(std::launch::async, [&, i] {
      started.wait();
      // Sentence and language cycle separately: with 7 sentences, request 10 takes sentence 3 and
      // languages[1], Go.
      const ReferenceSentence& sentence = sentences[i % sentences.size()];
      code_engine::TranslationResponse expected;
      *expected.add_output() = sentence.output;
      return bool(SameTranslations(
          Translate(engine.port(), OneSentence(languages[i % 3], sentence.words)), expected));
    }));
  }
  start.set_value();
  int correct = 0;
  for (auto& answer : answers) correct += answer.get() ? 1 : 0;
  EXPECT_EQ(correct, kRequests);
}

TEST(ConcurrencyTest, StatusIsAnsweredWhileEveryWorkerIsBusy) {
  TemporaryModelRoot root;
  constexpr int kWorkers = 2;
  EngineOnLoopback engine(root.path(), kWorkers);
  const ReferenceSentence sentence = ReferenceSentences("service-auto-style-java.txt")[0];

  // Every worker runs a java translation that waits for the pair's mutex,
  // held here as long as the test needs it.
  std::unique_lock<std::mutex> java(
      engine.registries().mutexes.at({MODEL_AUTO_STYLE, core::LANGUAGE_JAVA}));
  std::vector<std::future<code_engine::TranslationResponse>> busy;
  for (int i = 0; i < kWorkers; ++i) {
    busy.push_back(std::async(std::launch::async, [&] {
      return Translate(engine.port(), OneSentence(core::LANGUAGE_JAVA, sentence.words));
    }));
  }
  // The pause also gives the requests time to reach the workers before status is asked.
  EXPECT_EQ(busy[0].wait_for(std::chrono::milliseconds(500)), std::future_status::timeout);

  auto status = std::async(std::launch::async, [&] {
    http_server_test::HttpClient client(engine.port());
    return client.Send(boost::beast::http::verb::get, "/api/status");
  });
  // The result is taken while the mutex is still held; a reply after the unlock would prove
  // nothing. Unlocking before the checks lets status.get() finish even when the status request was
  // stuck behind the workers.
  const bool answered = status.wait_for(std::chrono::seconds(10)) == std::future_status::ready;
  java.unlock();
  EXPECT_TRUE(answered);
  EXPECT_EQ(status.get().result_int(), 200u);
  for (auto& translation : busy) EXPECT_EQ(translation.get().output_size(), 1);
}

}  // namespace
}  // namespace code_engine_testing
