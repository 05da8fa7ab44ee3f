// Wire behaviour of the generated schema classes: exact bytes written, what a
// parse keeps, and which field a UTF-8 failure names.

#include <limits>
#include <memory>
#include <string>
#include <vector>

#include <google/protobuf/descriptor.h>
#include <google/protobuf/descriptor.pb.h>
#include <google/protobuf/generated_message_reflection.h>
#include <google/protobuf/stubs/logging.h>
#include <gtest/gtest.h>

#include "code-engine.pb.h"
#include "core.pb.h"
#include "speech-engine.pb.h"

namespace {

using google::protobuf::Message;

// "0A 01 61" -> the three bytes 0x0A 0x01 0x61.
std::string Bytes(const std::string& hex) {
  // Pairs are read strictly by position, so single blanks between them are stepped over first.
  // stoi skips leading whitespace itself: without that step " 0" would be taken as a byte and
  // later pairs would fall out of step. An empty text gives an empty string, which stands for a
  // message with nothing written.
  std::string bytes;
  for (size_t i = 0; i < hex.size();) {
    if (hex[i] == ' ') {
      ++i;
      continue;
    }
    // stoi yields 0 to 255 for two digits, and the cast keeps the bit pattern, so "FF" becomes the
    // byte 0xFF even where char is signed. Text that does not start with a hex digit makes stoi
    // throw.
    bytes.push_back(static_cast<char>(std::stoi(hex.substr(i, 2), nullptr, 16)));
    i += 2;
  }
  return bytes;
}

// The inverse of Bytes, so that a mismatch prints readably.
std::string Hex(const std::string& bytes) {
  static const char kDigits[] = "0123456789ABCDEF";
  std::string hex;
  // The loop variable has to be unsigned: as a signed char 0xFF would shift to -1 and index before
  // the table. 0xB2 gives 11 and 2, hence "B2". Case and spacing matter too, since the tests
  // compare this text directly with their literals.
  for (unsigned char byte : bytes) {
    if (!hex.empty()) hex.push_back(' ');
    hex.push_back(kDigits[byte >> 4]);
    hex.push_back(kDigits[byte & 15]);
  }
  return hex;
}

// Collects the runtime's error lines while alive instead of printing them.
class ErrorLog {
 public:
  // The log handler is a plain function pointer without a context argument, so Record is static
  // and the lines live in static storage. All instances would therefore share one list: keep a
  // single one alive at a time.
  ErrorLog() { previous_ = google::protobuf::SetLogHandler(&Record); }
  ~ErrorLog() {
    google::protobuf::SetLogHandler(previous_);
    // The static list outlives the object, so lines nobody took would otherwise show up in the
    // next test that creates an ErrorLog.
    lines().clear();
  }
  // A copy would put the previous handler back when it died, while the original still expected to
  // be collecting.
  ErrorLog(const ErrorLog&) = delete;
  ErrorLog& operator=(const ErrorLog&) = delete;

  // Returns the lines logged since the last call and forgets them.
  std::vector<std::string> Take() {
    std::vector<std::string> taken;
    // Swapping with an empty vector hands over the lines and clears the shared list in one step.
    taken.swap(lines());
    return taken;
  }

 private:
  static std::vector<std::string>& lines() {
    static std::vector<std::string> lines;
    return lines;
  }
  static void Record(google::protobuf::LogLevel level, const char*, int,
                     const std::string& message) {
    // Info and warning messages are dropped, so the checks for an empty log concern errors and
    // worse only.
    if (level >= google::protobuf::LOGLEVEL_ERROR) lines().push_back(message);
  }

  google::protobuf::LogHandler* previous_;
};

// M is named by the caller and Fill is deduced from the lambda. Returning the base type lets
// messages of different classes sit in one table, and shared ownership keeps the entries copyable,
// which building a vector from a braced list requires.
template <typename M, typename Fill>
std::shared_ptr<const Message> Make(Fill fill) {
  auto message = std::make_shared<M>();
  fill(*message);
  return message;
}

// The tests compare the bytes of these values, so the exact quiet NaN pattern matters: 7F F8
// followed by zeros for the double and 7F C0 00 00 for the float, both reversed on the wire.
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr float kFloatNaN = std::numeric_limits<float>::quiet_NaN();

// Each case is checked in both directions: the built message must write the listed bytes, and
// those bytes must parse and write themselves again.
TEST(SchemaWireTest, BuiltMessagesWriteExactBytesAndReadBackUnchanged) {
  struct Case {
    const char* name;
    std::shared_ptr<const Message> message;
    const char* wire;
  };
  const std::vector<Case> cases = {
      {"revert request is an empty set member",
       Make<speech_engine::AudioToAlternativesRequest>([](auto& m) { m.mutable_revert_request(); }),
       "1A 00"},
      {"transcripts request without endpoint id",
       Make<speech_engine::AudioToAlternativesRequest>(
           [](auto& m) { m.mutable_transcripts_request(); }),
       "22 00"},
      {"init request without hints",
       Make<speech_engine::AudioToAlternativesRequest>([](auto& m) { m.mutable_init_request(); }),
       "0A 00"},
      {"init request with two hints", Make<speech_engine::AudioToAlternativesRequest>([](auto& m) {
         // The second mutable_init_request call returns the member already set, so the hints add
         // up. A tag is the field number times 8 plus the wire type, here 1 * 8 + 2 = 0A; each
         // hint takes three bytes, which gives the outer length 06.
         m.mutable_init_request()->add_hints("a");
         m.mutable_init_request()->add_hints("b");
       }),
       "0A 06 0A 01 61 0A 01 62"},
      {"audio bytes are not checked as text",
       Make<speech_engine::AudioToAlternativesRequest>(
           [](auto& m) { m.mutable_audio_request()->set_audio(Bytes("01 00 FF 7F")); }),
       "12 06 0A 04 01 00 FF 7F"},
      {"response without alternatives", Make<speech_engine::AlternativesResponse>([](auto&) {}),
       ""},
      {"empty alternatives are still written",
       Make<speech_engine::AlternativesResponse>([](auto& m) {
         // An element of a repeated field counts even when it has no content, so the first one
         // goes out as 0A 00; leaving it out would change the number of alternatives a reader
         // sees.
         m.add_alternatives();
         m.add_alternatives()->set_transcript("x");
       }),
       "0A 00 0A 03 0A 01 78"},
      {"only cost set", Make<speech_engine::Alternative>([](auto& m) { m.set_cost(1.5); }),
       "11 00 00 00 00 00 00 F8 3F"},
      {"fields go out in number order whatever order they were set in",
       Make<speech_engine::Alternative>([](auto& m) {
         // The setters run from field 5 down to field 1. Doubles have wire type 1 and are
         // little-endian: cost is field 2, so its tag is 2 * 8 + 1 = 11, and 1.0 ends in F0 3F.
         m.set_transcript_id("i");
         m.set_language_model_cost(0.5);
         m.set_acoustic_cost(2.0);
         m.set_cost(1.0);
         m.set_transcript("t");
       }),
       "0A 01 74 11 00 00 00 00 00 00 F0 3F 19 00 00 00 00 00 00 00 40 "
       "21 00 00 00 00 00 00 E0 3F 2A 01 69"},
      // The generated code tests a double's bit pattern, not its value, so
      // negative zero keeps its sign on the wire; any reader takes it as 0.
      {"negative zero cost is written with its sign",
       Make<speech_engine::Alternative>([](auto& m) { m.set_cost(-0.0); }),
       "11 00 00 00 00 00 00 00 80"},
      {"positive zero cost is not written",
       Make<speech_engine::Alternative>([](auto& m) { m.set_cost(0.0); }), ""},
      {"NaN cost is written", Make<speech_engine::Alternative>([](auto& m) { m.set_cost(kNaN); }),
       "11 00 00 00 00 00 00 F8 7F"},

      {"translation request with an empty sentence",
       Make<code_engine::TranslationRequest>([](auto& m) {
         m.set_model(code_engine::MODEL_TRANSCRIPT_PARSER);
         m.set_language(core::LANGUAGE_DEFAULT);
         m.add_input_sentence("a");
         // An empty string in a repeated field is written as 1A 00, unlike an unset singular
         // string, which leaves no bytes.
         m.add_input_sentence("");
       }),
       "08 03 10 0C 1A 01 61 1A 00"},
      {"translation response", Make<code_engine::TranslationResponse>([](auto& m) {
         // Lengths build up from the inside: the sentence takes 3 bytes and the score 5 (tag 15
         // and four bytes), so the alternative is 08 long; with its own tag and length that makes
         // 0A for the output.
         auto* alternative = m.add_output()->add_alternative();
         alternative->set_sentence("x");
         alternative->set_score(1.5f);
       }),
       "0A 0A 0A 08 0A 01 78 15 00 00 C0 3F"},
      {"rescoring request", Make<code_engine::RescoringRequest>([](auto& m) {
         m.set_model(code_engine::MODEL_CONTEXTUAL_LANGUAGE_MODEL);
         m.set_language(core::LANGUAGE_PYTHON);
         auto* alternative = m.add_alternative();
         alternative->set_input_sentence("a");
         alternative->set_output_sentence("b");
         alternative->set_score(-2.0f);
       }),
       "08 02 10 02 1A 0B 0A 01 61 12 01 62 1D 00 00 00 C0"},
      {"empty translation request", Make<code_engine::TranslationRequest>([](auto&) {}), ""},
      {"negative zero score is written with its sign",
       Make<code_engine::TranslationAlternative>([](auto& m) { m.set_score(-0.0f); }),
       "15 00 00 00 80"},
      {"NaN score is written",
       Make<code_engine::TranslationAlternative>([](auto& m) { m.set_score(kFloatNaN); }),
       "15 00 00 C0 7F"},
      {"undeclared negative language takes ten bytes",
       Make<code_engine::TranslationRequest>(
           [](auto& m) { m.set_language(static_cast<core::Language>(-5)); }),
       "10 FB FF FF FF FF FF FF FF FF 01"},

      {"negative int32", Make<core::Range>([](auto& m) { m.set_start(-1); }),
       "08 FF FF FF FF FF FF FF FF FF 01"},
      {"int64", Make<core::KeepAliveResponse>([](auto& m) { m.set_dt(-1); }),
       "08 FF FF FF FF FF FF FF FF FF 01"},
      {"present empty sub-message behind a two-byte tag",
       Make<core::Command>([](auto& m) { m.mutable_range(); }), "B2 01 00"},
      {"string map entry",
       Make<core::Command>([](auto& m) { (*m.mutable_replacements())["a"] = "b"; }),
       "6A 06 0A 01 61 12 01 62"},
      {"map entry writes zero key and value",
       Make<core::EditorState>([](auto& m) { (*m.mutable_styler())[0] = core::STYLER_TYPE_NONE; }),
       "7A 04 08 00 10 00"},
      {"undeclared enum value in a map", Make<core::EditorState>([](auto& m) {
         (*m.mutable_styler())[3] = static_cast<core::StylerType>(4);
       }),
       "7A 04 08 03 10 04"},
      {"user id and an empty oneof member", Make<core::EvaluateRequest>([](auto& m) {
         m.set_user_id("u");
         // The length 00 is written because the oneof records which member is set, whatever that
         // member contains. The field number is 13, so the tag is 13 * 8 + 2 = 6A.
         m.mutable_keep_alive_request();
       }),
       "0A 01 75 6A 00"},
      {"response oneof member",
       Make<core::EvaluateResponse>([](auto& m) { m.mutable_keep_alive_response()->set_dt(5); }),
       "2A 02 08 05"},
  };

  // Must exist before the first write, so that errors from both writing and parsing land in it.
  ErrorLog log;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::string written;
    ASSERT_TRUE(c.message->SerializeToString(&written));
    EXPECT_EQ(Hex(written), c.wire);

    // New creates an empty message of the same concrete class and leaves its ownership to the
    // caller, so the loop needs no knowledge of the type.
    std::unique_ptr<Message> parsed(c.message->New());
    EXPECT_TRUE(parsed->ParseFromString(Bytes(c.wire)));
    // Comparing bytes instead of fields is deliberate: a NaN is unequal to itself and -0.0 equals
    // 0.0, so field comparison would fail on one and miss a lost sign on the other. Map entries
    // have no guaranteed order, which is why the map cases hold a single entry.
    EXPECT_EQ(Hex(parsed->SerializeAsString()), c.wire);
    EXPECT_TRUE(log.Take().empty());
  }
}

// Unlike the round trip above, the input here may differ from what is written back, and a parse
// may fail. What a failed parse leaves in the message is part of the expectation.
TEST(SchemaWireTest, ParsingKeepsWhatTheRulesSayAndWritesItBack) {
  struct Case {
    const char* name;
    // Refers to a default instance, which lives as long as the program; it only serves to create
    // an empty message of its class.
    const Message& type;
    const char* input;
    bool parses;
    const char* invalid_utf8_field;  // the field the error line names, or nullptr
    const char* written_back;
  };
  const auto& request = speech_engine::AudioToAlternativesRequest::default_instance();
  const auto& alternative = speech_engine::Alternative::default_instance();
  const auto& translation = code_engine::TranslationRequest::default_instance();
  // Two inputs worked out: 98 06 is the varint 24 + 6 * 128 = 792 = 99 * 8 + 0, so it announces
  // field 99 as a varint. In 0A 05 0A 01 61 five bytes are promised but three follow; the hint is
  // kept, and writing computes the length anew as 03.
  const std::vector<Case> cases = {
      {"no bytes: no member set", request, "", true, nullptr, ""},
      {"a later oneof member replaces the earlier one", request, "0A 00 12 00", true, nullptr,
       "12 00"},
      {"the same oneof member twice merges, hints append", request, "0A 03 0A 01 61 0A 03 0A 01 62",
       true, nullptr, "0A 06 0A 01 61 0A 01 62"},
      {"a later audio replaces the earlier one", request, "12 03 0A 01 41 12 03 0A 01 42", true,
       nullptr, "12 03 0A 01 42"},
      {"unknown field is kept and written last", alternative, "98 06 05 0A 01 61", true, nullptr,
       "0A 01 61 98 06 05"},
      {"known number with another wire type is kept as unknown",
       speech_engine::TranscriptsRequest::default_instance(), "08 05", true, nullptr, "08 05"},
      {"invalid hint fails, keeping the hints up to it", request,
       "0A 09 0A 01 61 0A 01 FF 0A 01 62", false, "speech_engine.InitRequest.hints",
       "0A 06 0A 01 61 0A 01 FF"},
      {"invalid transcript id", alternative, "0A 01 61 2A 01 FF 11 00 00 00 00 00 00 F8 3F", false,
       "speech_engine.Alternative.transcript_id", "0A 01 61 2A 01 FF"},
      {"wire type 7 fails, keeping what came before", alternative, "11 00 00 00 00 00 00 F8 3F 0F",
       false, nullptr, "11 00 00 00 00 00 00 F8 3F"},
      {"truncated sub-message fails, keeping what came before", request, "0A 05 0A 01 61", false,
       nullptr, "0A 03 0A 01 61"},

      {"undeclared enum numbers are stored in place, not as unknown fields", translation,
       "08 09 10 07 1A 01 61", true, nullptr, "08 09 10 07 1A 01 61"},
      {"singular last wins, repeated appends", code_engine::RescoringRequest::default_instance(),
       "08 01 1A 00 08 02 1A 00", true, nullptr, "08 02 1A 00 1A 00"},
      {"invalid second sentence fails, keeping all before it", translation,
       "08 03 10 0C 1A 01 61 1A 01 FF 1A 01 62", false,
       "code_engine.TranslationRequest.input_sentence", "08 03 10 0C 1A 01 61 1A 01 FF"},
      {"invalid nested sentence fails the outer message",
       code_engine::RescoringResponse::default_instance(), "0A 06 0A 01 61 12 01 FF", false,
       "code_engine.RescoringAlternative.output_sentence", "0A 06 0A 01 61 12 01 FF"},

      {"oneof switch in the client protocol", core::EvaluateRequest::default_instance(),
       "1A 02 10 01 12 00", true, nullptr, "12 00"},
      {"map: the later entry for a key wins", core::EditorState::default_instance(),
       "7A 04 08 0A 10 02 7A 04 08 0A 10 08", true, nullptr, "7A 04 08 0A 10 08"},
      {"map entry with an invalid value adds nothing", core::Command::default_instance(),
       "6A 06 0A 01 61 12 01 FF", false, "core.Command.ReplacementsEntry.value", ""},
      {"message without fields keeps everything as unknown",
       core::KeepAliveRequest::default_instance(), "08 05 12 01 61 1D 00 00 80 3F", true, nullptr,
       "08 05 12 01 61 1D 00 00 80 3F"},
      {"bytes field takes invalid UTF-8", core::EditorState::default_instance(), "0A 01 FF", true,
       nullptr, "0A 01 FF"},
  };

  ErrorLog log;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::unique_ptr<Message> parsed(c.type.New());
    EXPECT_EQ(parsed->ParseFromString(Bytes(c.input)), c.parses);
    // Taken before the message is written again below, because writing an invalid string adds an
    // error line of its own and would spoil the count.
    const std::vector<std::string> errors = log.Take();
    // A null name demands silence even where the parse fails: wire type 7 and truncation are
    // reported by the return value alone.
    if (c.invalid_utf8_field == nullptr) {
      EXPECT_TRUE(errors.empty());
    } else {
      ASSERT_EQ(errors.size(), 1u);
      // The quotes are part of the search, so the full field name has to match and not merely the
      // beginning of a longer one.
      EXPECT_NE(errors[0].find(std::string("'") + c.invalid_utf8_field + "'"), std::string::npos)
          << errors[0];
    }
    EXPECT_EQ(Hex(parsed->SerializeAsString()), c.written_back);
    log.Take();  // writing a kept invalid string logs it again
  }
}

// Writing is more lenient than parsing: the same kind of string that makes a parse return false is
// serialized successfully here, with one error line as the only sign.
TEST(SchemaWireTest, InvalidUtf8IsWrittenUnchangedAndLogged) {
  ErrorLog log;
  speech_engine::Alternative alternative;
  alternative.set_transcript(Bytes("FF"));
  std::string written;
  EXPECT_TRUE(alternative.SerializeToString(&written));
  EXPECT_EQ(Hex(written), "0A 01 FF");
  const std::vector<std::string> errors = log.Take();
  ASSERT_EQ(errors.size(), 1u);
  // The closing quote matters, since transcript is also the beginning of transcript_id in the same
  // message.
  EXPECT_NE(errors[0].find("'speech_engine.Alternative.transcript'"), std::string::npos);
}

TEST(SchemaWireTest, OpenEnumsHoldUndeclaredNumbers) {
  code_engine::TranslationRequest request;
  ASSERT_TRUE(request.ParseFromString(Bytes("08 09 10 07")));
  // Neither number is declared: Model ends at 3, and 7 falls in a gap of Language. Both still come
  // back from the accessors as plain numbers.
  EXPECT_EQ(request.model(), 9);
  EXPECT_EQ(request.language(), 7);
}

TEST(SchemaWireTest, EnumsDeclareExactlyTheirNumbers) {
  struct Case {
    const char* name;
    bool (*is_valid)(int);
    // Probes rather than full lists, except for Model: mostly the ends of a range and the numbers
    // around its gaps. StylerType 4 and Language 7, used as undeclared values in the tests above,
    // are confirmed as such here.
    std::vector<int> declared;
    std::vector<int> undeclared;
  };
  const std::vector<Case> cases = {
      {"Model", code_engine::Model_IsValid, {0, 1, 2, 3}, {-1, 4}},
      {"Language", core::Language_IsValid, {0, 5, 8, 16}, {6, 7, 17}},
      {"CommandType", core::CommandType_IsValid, {0, 20, 22, 76}, {21, 28, 31, 36, 69, 77}},
      {"StylerType", core::StylerType_IsValid, {3, 5, 15}, {4, 16}},
      {"CallbackType", core::CallbackType_IsValid, {5}, {6}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    for (int number : c.declared) EXPECT_TRUE(c.is_valid(number)) << number;
    for (int number : c.undeclared) EXPECT_FALSE(c.is_valid(number)) << number;
  }
}

// The descriptor embedded in each generated source is exactly the registered
// file written again, which is what the registration test measures.
TEST(SchemaWireTest, EmbeddedDescriptorsAreTheRegisteredFiles) {
  for (const google::protobuf::internal::DescriptorTable* table :
       {&descriptor_table_speech_2dengine_2eproto, &descriptor_table_core_2eproto,
        &descriptor_table_code_2dengine_2eproto}) {
    SCOPED_TRACE(table->filename);
    // The generated pool is looked up by the file name stored in the table itself; an unknown name
    // gives null, which has to stop the test before CopyTo.
    const google::protobuf::FileDescriptor* file =
        google::protobuf::DescriptorPool::generated_pool()->FindFileByName(table->filename);
    ASSERT_NE(file, nullptr);
    google::protobuf::FileDescriptorProto proto;
    file->CopyTo(&proto);
    // The size is passed explicitly because serialized bytes may contain zeros, where a string
    // built from the pointer alone would end.
    EXPECT_EQ(std::string(table->descriptor, table->size), proto.SerializeAsString());
  }
}

}  // namespace
