/*
 * Damages one file of a java pair at a time and checks that the engine either serves exactly as
 * the intact model does or exits at start-up with a single line naming the pair's directory and
 * the file. Each table row holds a Damage, a closure that is applied to a fresh copy of the model.
 * The demo models are written once for the suite and shared through symbolic links, so a damage
 * must only ever reach the copy. Rows that serve are compared over HTTP with the python pair; the
 * others run the program and read its exit status and error output.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "common/io.h"
#include "demo_model_root.h"
#include "engine_on_loopback.h"
#include "language.h"
#include "marian_model_writer.h"
#include "model_root.h"
#include "program_exit.h"
#include "temporary_file.h"

namespace code_engine_testing {
namespace {

namespace fs = std::filesystem;

using code_engine::MODEL_AUTO_STYLE;
using code_engine::MODEL_CONTEXTUAL_LANGUAGE_MODEL;

// Rewrites the file at `path`.
using Damage = std::function<void(const std::string& path)>;

// Keeps the first half, rounded down: 7 bytes become 3.
Damage Truncated() {
  return [](const std::string& path) {
    std::string bytes = ReadFile(path);
    WriteFile(path, bytes.substr(0, bytes.size() / 2));
  };
}

Damage Emptied() {
  return [](const std::string& path) { WriteFile(path, ""); };
}

Damage Removed() {
  return [](const std::string& path) { fs::remove(path); };
}

// Replaces the first `from` of the file by `to`.
Damage Replaced(const std::string& from, const std::string& to) {
  return [from, to](const std::string& path) {
    std::string text = ReadFile(path);
    std::string::size_type at = text.find(from);
    // A text that is not found fails the row, since an undamaged file would test nothing. The
    // assertion returns from this closure only; the caller goes on with the file as it was.
    ASSERT_NE(at, std::string::npos) << from;
    // The newline in a pattern matters: ": 5\n" matches neither ": 15\n" nor ": 50\n", so just the
    // entry of id 5 changes.
    WriteFile(path, text.replace(at, from.size(), to));
  };
}

Damage Appended(const std::string& text) {
  return [text](const std::string& path) { WriteFile(path, ReadFile(path) + text); };
}

// The file without its last line.
Damage LastLineRemoved() {
  return [](const std::string& path) {
    std::string text = ReadFile(path);
    // Drops the final newline so that rfind() meets the one before the last line: "a\nb\n" becomes
    // "a\nb", then "a\n". The file must not be empty and must end in a newline. With a single
    // line, npos + 1 is 0 and nothing is left.
    text.pop_back();
    WriteFile(path, text.substr(0, text.rfind('\n') + 1));
  };
}

// The lines of the file in reverse order.
Damage LinesReversed() {
  return [](const std::string& path) {
    std::istringstream in(ReadFile(path));
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    std::string text;
    // getline() removed the newlines, so each line gets its own back: "a: 0\nb: 1\n" turns into
    // "b: 1\na: 0\n". Every entry still carries its id, which is why this row is expected to
    // serve.
    for (auto line = lines.rbegin(); line != lines.rend(); ++line) text += *line + "\n";
    WriteFile(path, text);
  };
}

// One byte in the middle of the file with its bits inverted.
Damage ByteFlipped() {
  return [](const std::string& path) {
    std::string bytes = ReadFile(path);
    // Inverting guarantees a changed byte whatever its value, and the file keeps its size.
    bytes[bytes.size() / 2] = static_cast<char>(~bytes[bytes.size() / 2]);
    WriteFile(path, bytes);
  };
}

// The first entry of the archive's central directory declared deflated to
// 4 GiB.
Damage HugeEntryDeclared() {
  return [](const std::string& path) {
    std::string bytes = ReadFile(path);
    // The signature that starts a central directory header in a ZIP archive; the offsets below
    // count from it.
    std::string::size_type entry = bytes.find("PK\x01\x02");
    ASSERT_NE(entry, std::string::npos);
    bytes[entry + 10] = 8;  // compression method: deflate
    // The uncompressed size is stored at offset 24 in four little-endian bytes; all 0xff makes it
    // 4294967295. The entry's data stays as small as it was.
    for (int i = 0; i < 4; ++i) bytes[entry + 24 + i] = '\xff';
    WriteFile(path, bytes);
  };
}

// The model's arrays, changed by `change`, written back as the toolkit
// writes them.
Damage ArraysChanged(std::function<void(std::vector<NpzArray>&)> change) {
  // Reads all arrays, lets `change` edit the list and writes a whole new archive. The result is
  // well formed, so a refusal comes from the model's content and not from a broken container.
  return [change](const std::string& path) {
    std::vector<NpzArray> arrays;
    for (const auto& item : marian::io::loadItems(path))
      arrays.push_back(
          {item.name, item.shape, item.dtype, std::string(item.bytes.begin(), item.bytes.end())});
    change(arrays);
    WriteMarianNpz(path, arrays);
  };
}

Damage ArrayRemoved(const std::string& name) {
  return ArraysChanged([name](std::vector<NpzArray>& arrays) {
    // A name that matches no array removes nothing, without an error.
    arrays.erase(std::remove_if(arrays.begin(), arrays.end(),
                                [&](const NpzArray& array) { return array.name == name; }),
                 arrays.end());
  });
}

// Swaps the first two dimensions and leaves the bytes alone. A 2x3 array becomes 3x2, still 6
// elements, so only a check of the expected shape can notice. The array needs two dimensions of
// different sizes for this to be a damage.
Damage ArrayTransposed(const std::string& name) {
  return ArraysChanged([name](std::vector<NpzArray>& arrays) {
    for (NpzArray& array : arrays)
      if (array.name == name) std::swap(array.shape[0], array.shape[1]);
  });
}

// The model's own options with `from` replaced by `to` (of the same length).
Damage ModelOptionsReplaced(const std::string& from, const std::string& to) {
  // The count of replaced bytes is taken from `to`, which is right only for equal lengths. Equal
  // lengths also keep the array's shape true to its byte count. If `from` is absent, replace()
  // throws std::out_of_range.
  return ArraysChanged([from, to](std::vector<NpzArray>& arrays) {
    for (NpzArray& array : arrays)
      if (array.name == "special:model.yml")
        array.bytes.replace(array.bytes.find(from), to.size(), to);
  });
}

// A text whose aliases expand it to about 10^9 nodes.
std::string AliasBomb() {
  std::string text = "a0: &a0 [x, x, x, x, x, x, x, x, x, x]\n";
  // Each level lists the previous one ten times, so a1 stands for 100 scalars, a2 for 1000 and a8
  // for 10^9, while the text itself has only nine lines.
  for (int level = 1; level < 9; ++level) {
    const std::string previous = "*a" + std::to_string(level - 1);
    text += "a" + std::to_string(level) + ": &a" + std::to_string(level) + " [";
    for (int i = 0; i < 10; ++i) text += (i ? ", " : "") + previous;
    text += "]\n";
  }
  return text;
}

struct Case {
  const char* what;
  code_engine::Model kind;
  // Both the file to damage, relative to the pair's directory, and the name the refusal has to
  // mention.
  const char* file;
  Damage damage;
  bool serves;  // else start-up is refused with a line naming the pair and the file
};

// The demo root, written once, and copies of its pair directories.
class DamagedModelFilesTest : public testing::Test {
 protected:
  static void SetUpTestSuite() {
    // Its path is the base of the demo and damaged roots' names, so it has to exist before
    // DemoRoot() is called and be deleted after the last use.
    marker_ = new TemporaryFile("");
    code_engine_demo::WriteDemoModelRoot(DemoRoot());
  }
  static void TearDownTestSuite() {
    fs::remove_all(DemoRoot());
    delete marker_;
  }
  static std::string DemoRoot() { return marker_->path() + ".demo"; }

  // A model root whose pairs link to the demo models, but for the java pair
  // of `kind`: a copy with `file` damaged.
  static std::string DamagedRoot(const Case& c) {
    const std::string root = marker_->path() + ".damaged";
    // All rows share this path; clearing it keeps one row's damage out of the next.
    fs::remove_all(root);
    fs::create_directory(root);
    // Links are copied as links, so the other pairs keep pointing at the demo models and no model
    // data is duplicated.
    fs::copy(DemoRoot() + "/export", root + "/export",
             fs::copy_options::recursive | fs::copy_options::copy_symlinks);
    std::string pair = code_engine::ModelDirectory(root, c.kind, core::LANGUAGE_JAVA);
    // Drops the trailing slash. With it the path would mean the directory behind the link, and not
    // the link that is read and removed below.
    pair.pop_back();
    const fs::path model = fs::read_symlink(pair);
    // Removes the link alone. If it stayed, the copy and the damage would go through it into the
    // model that the other pairs share.
    fs::remove(pair);
    fs::copy(model, pair);
    c.damage(pair + "/" + c.file);
    return root;
  }

  static TemporaryFile* marker_;
};

TemporaryFile* DamagedModelFilesTest::marker_ = nullptr;

// The damaged java pair answers as the python pair, which links to the
// undamaged model.
void ExpectServesAsTheUndamagedPair(const std::string& root, code_engine::Model kind) {
  // Serves for the length of this function; the root is deleted and rebuilt for the next row only
  // after the engine is gone.
  EngineOnLoopback engine(root, 2);
  if (kind == MODEL_CONTEXTUAL_LANGUAGE_MODEL) {
    auto rescore = [&](core::Language language) {
      code_engine::RescoringRequest request;
      request.set_model(kind);
      request.set_language(language);
      auto* alternative = request.add_alternative();
      alternative->set_input_sentence("t2 t5 t7");
      alternative->set_output_sentence("t3 t4");
      return Rescore(engine.port(), request).SerializeAsString();
    };
    // Compares serialized bytes, so the scores have to be identical and not merely close.
    EXPECT_EQ(rescore(core::LANGUAGE_JAVA), rescore(core::LANGUAGE_PYTHON));
    return;
  }
  auto translate = [&](core::Language language) {
    code_engine::TranslationRequest request;
    request.set_model(kind);
    request.set_language(language);
    request.add_input_sentence("t2 t5 t7");
    request.add_input_sentence("t9 t2");
    return Translate(engine.port(), request);
  };
  code_engine::TranslationResponse java = translate(core::LANGUAGE_JAVA);
  // Without this and the next check, two empty answers would compare equal and pass.
  ASSERT_EQ(java.output_size(), 2);
  EXPECT_GE(java.output(0).alternative_size(), 1);
  EXPECT_EQ(java.SerializeAsString(), translate(core::LANGUAGE_PYTHON).SerializeAsString());
}

// The table covers both kinds of pair, and its last column separates harmless changes from those
// that must stop the start-up. A new row needs a damage that really alters the file.
TEST_F(DamagedModelFilesTest, EachFileEitherServesOrIsRefusedByName) {
  const code_engine::Model kT = MODEL_AUTO_STYLE;
  const code_engine::Model kR = MODEL_CONTEXTUAL_LANGUAGE_MODEL;
  const Case cases[] = {
      {"a comment and an unread option", kT, "config.yml", Appended("# x\nunread-option: 3\n"),
       true},
      {"a required option missing", kT, "config.yml", Replaced("beam-size: 4\n", ""), false},
      {"invalid YAML", kT, "config.yml", Appended("a: [\n"), false},
      {"an option of the wrong type", kT, "config.yml", Replaced("beam-size: 4", "beam-size: x"),
       false},
      {"a beam of no hypotheses", kT, "config.yml", Replaced("beam-size: 4", "beam-size: 0"),
       false},
      {"a precision not computed", kT, "config.yml",
       Replaced("precision: [float32]", "precision: [float16]"), false},
      {"aliases expanding without bound", kT, "config.yml", Appended(AliasBomb()), false},
      {"no options of its own", kT, "model.npz", ArrayRemoved("special:model.yml"), true},
      {"missing", kT, "model.npz", Removed(), false},
      {"empty", kT, "model.npz", Emptied(), false},
      {"truncated", kT, "model.npz", Truncated(), false},
      {"a damaged byte", kT, "model.npz", ByteFlipped(), false},
      {"an entry declaring 4 GiB", kT, "model.npz", HugeEntryDeclared(), false},
      {"a tensor missing", kT, "model.npz", ArrayRemoved("decoder_ff_logit_out_b"), false},
      {"a tensor of the wrong shape", kT, "model.npz", ArrayTransposed("encoder_l1_ffn_W1"), false},
      {"a larger vocabulary", kT, "model.npz", ModelOptionsReplaced("- 20\n  - 20", "- 27\n  - 27"),
       false},
      {"entries in another order", kT, "exposed_vocab.yml", LinesReversed(), true},
      {"missing", kT, "exposed_vocab.yml", Removed(), false},
      {"the last id missing", kT, "exposed_vocab.yml", LastLineRemoved(), false},
      {"an id that is no number", kT, "exposed_vocab.yml", Replaced(": 5\n", ": five\n"), false},
      {"two tokens of one id", kT, "exposed_vocab.yml", Replaced(": 5\n", ": 4\n"), false},
      {"truncated", kT, "exposed_vocab.yml", Truncated(), false},
      {"missing", kT, "tokens.txt", Removed(), false},
      {"the last token missing", kT, "tokens.txt", LastLineRemoved(), false},
      {"a token too many", kT, "tokens.txt", Appended("t20\n"), false},
      {"a comment", kR, "config.yml", Appended("# x\n"), true},
      {"a required option missing", kR, "config.yml", Replaced("max-length: 100\n", ""), false},
      {"truncated", kR, "model.npz", Truncated(), false},
      {"a smaller vocabulary", kR, "config.yml", Replaced("- 20\n  - 20", "- 17\n  - 17"), false},
      {"the last id missing", kR, "exposed_vocab.yml", LastLineRemoved(), false},
      {"missing", kR, "tokens.txt", Removed(), false},
      {"missing", kR, "vocab.spm", Removed(), false},
      {"empty", kR, "vocab.spm", Emptied(), false},
      {"truncated", kR, "vocab.spm", Truncated(), false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.file) + ": " + c.what);
    const std::string root = DamagedRoot(c);
    if (c.serves) {
      ExpectServesAsTheUndamagedPair(root, c.kind);
      continue;
    }
    // A refusal is checked on the program itself, because its exit status and error output are
    // part of what is promised.
    ProgramExit refused = RunProgram("CODE_ENGINE_MODELS=" + root);
    EXPECT_EQ(refused.status, 1);
    // The root holds intact pairs as well, so the message must tell which pair is at fault.
    const std::string directory = code_engine::ModelDirectory(root, c.kind, core::LANGUAGE_JAVA);
    const std::string prefix = "code-engine: cannot load the models: ";
    // compare() gives 0 only when the output begins with the prefix, so nothing may be printed
    // ahead of it.
    EXPECT_EQ(refused.errors.compare(0, prefix.size(), prefix), 0) << refused.errors;
    EXPECT_NE(refused.errors.find(directory), std::string::npos) << refused.errors;
    EXPECT_NE(refused.errors.find(c.file), std::string::npos) << refused.errors;
    // One newline means one line: extra output from a library would fail the row even if the
    // message is right.
    EXPECT_EQ(std::count(refused.errors.begin(), refused.errors.end(), '\n'), 1) << refused.errors;
  }
}

}  // namespace
}  // namespace code_engine_testing
