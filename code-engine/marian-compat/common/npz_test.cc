/*
 * Tests the numpy archive reader, from whole files down to single header dictionaries, and the
 * graph's loading of the items it returns. Well-formed archives come from disk; damaged ones are
 * made by changing bytes of a good archive and written to a temporary file, since the reader takes
 * a path. Apart from one absent-entry check, failures are matched by message text, so rewording an
 * error breaks tests here.
 */
#include "common/npz.h"

#include <fstream>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "common/io.h"
#include "common/logging.h"
#include "graph/expression_graph.h"
#include "marian/throws_with.h"

namespace marian {
namespace {

const std::string kNpzDir = std::string(ORVANE_SOURCE_DIR) + "/code-engine/tests/marian/npz/";
// A file that is not a numpy archive: the script that writes the archives.
const std::string kFixtureScript =
    std::string(ORVANE_SOURCE_DIR) + "/code-engine/tools/npz/make_npz_fixtures.py";
const std::string kRealModel = std::string(ORVANE_SHARED_DIR) +
                               "/fixtures/marian-generated/root/export/auto-style/java/model.npz";

std::string readFile(const std::string& path) {
  // Binary mode keeps the archive's bytes unchanged on every platform. A file that cannot be
  // opened yields an empty string, not an error.
  std::ifstream in(path, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

std::string writeTemp(const std::string& name, const std::string& bytes) {
  std::string path = testing::TempDir() + name;
  // The unnamed stream is destroyed at the end of this statement, which flushes and closes the
  // file before a caller reads it. An existing file of the same name is replaced.
  std::ofstream(path, std::ios::binary) << bytes;
  return path;
}

TEST(NpzTest, ReadsStoredAndDeflatedArchivesWithVectorsAsRows) {
  for (const char* file : {"numpy-stored.npz", "numpy-deflated.npz"}) {
    SCOPED_TRACE(file);
    auto items = npz::readAll(kNpzDir + file);
    // Stops the test here on a wrong count, as the lines below index both items.
    ASSERT_EQ(items.size(), 2u);
    EXPECT_EQ(items[0].name, "bias");
    EXPECT_EQ(items[0].shape, (std::vector<int>{1, 3}));
    EXPECT_EQ(items[0].floats(), (std::vector<float>{0.5f, -1.25f, 3.0f}));
    EXPECT_EQ(items[1].shape, (std::vector<int>{2, 3}));
    EXPECT_EQ(items[1].floats()[5], 1.25f);
  }
}

TEST(NpzTest, ReadsArchivesWrittenByMarianWithTheirConfigEntry) {
  auto items = io::loadItems(kRealModel);
  ASSERT_EQ(items.size(), 89u);
  // The config entry is returned as an ordinary item among the arrays, here as the last of the 89.
  EXPECT_EQ(items.back().name, "special:model.yml");
  EXPECT_EQ(items[1].name, "decoder_ff_logit_out_Wt");
  EXPECT_EQ(items[1].shape, (std::vector<int>{40, 32}));

  YAML::Node config;
  io::getYamlFromModel(config, "special:model.yml", kRealModel);
  EXPECT_EQ(config["type"].as<std::string>(), "transformer");
  EXPECT_EQ(config["transformer-heads"].as<int>(), 4);
  EXPECT_THROW(io::getYamlFromModel(config, "special:absent", kRealModel), std::runtime_error);
}

TEST(NpzTest, DamagedArchivesThrowNamingFileAndEntry) {
  std::string good = readFile(kNpzDir + "numpy-stored.npz");
  std::string corrupt = good;
  // Flipping bits in place leaves every size and offset valid, so the archive still opens and the
  // damage shows up only as a checksum mismatch.
  corrupt[good.find("NUMPY") + 60] ^= 0x55;  // inside the first entry's header or data
  // The zip end record sits at the end of the file, so cutting off the second half removes it.
  std::string truncated = good.substr(0, good.size() / 2);

  auto message = [](const std::string& path) {
    try {
      npz::readAll(path);
    } catch (const std::runtime_error& e) {
      return std::string(e.what());
    }
    // Returned when nothing was thrown, so the matchers below fail with readable text.
    return std::string("no error");
  };
  EXPECT_THAT(message(writeTemp("corrupt.npz", corrupt)),
              testing::AllOf(testing::HasSubstr("corrupt.npz"), testing::HasSubstr("bias.npy"),
                             testing::HasSubstr("CRC mismatch")));
  EXPECT_THAT(message(writeTemp("truncated.npz", truncated)), testing::HasSubstr("not a zip"));
  EXPECT_THAT(message(kNpzDir + "absent.npz"), testing::HasSubstr("cannot open"));
}

// Offsets and sizes in the directory that point past the end of the file
// are refused before anything is read from there.
TEST(NpzTest, DirectoryFieldsPastTheFileEndThrow) {
  const std::string good = readFile(kNpzDir + "numpy-stored.npz");
  // Signatures of the zip end record and of a central directory entry; the field offsets below
  // count from these positions.
  const size_t endRecord = good.rfind("PK\x05\x06"), firstEntry = good.find("PK\x01\x02");
  // Overwrites four bytes in little-endian order in a fresh copy, so each case damages one place
  // only: 0xfffffff0 is stored as f0 ff ff ff.
  auto withU32 = [&good](size_t at, uint32_t value) {
    std::string bytes = good;
    for (int b = 0; b < 4; ++b) bytes[at + b] = char((value >> (8 * b)) & 0xff);
    return bytes;
  };
  // The name length is a two-byte field, so writing 0xffff as four bytes sets it to 65535 and also
  // zeroes the extra-field length that follows it.
  const std::pair<std::string, const char*> cases[] = {
      {withU32(endRecord + 16, 0xfffffff0u), "corrupt central directory"},
      {withU32(firstEntry + 28, 0xffffu), "corrupt central directory"},  // name length
      {withU32(firstEntry + 42, 0xfffffff0u), "corrupt local header"},
      {withU32(firstEntry + 20, 0xfffffff0u), "truncated entry"},  // compressed size
  };
  for (const auto& c : cases)
    EXPECT_TRUE(marian_testing::ThrowsWith<std::runtime_error>(
        [&] { npz::readAll(writeTemp("damaged.npz", c.first)); }, c.second))
        << c.second;
}

// A version-1 npy array of the header dictionary `dict` and `data`.
std::string npy(const std::string& dict, const std::string& data) {
  std::string header = dict + "\n";
  // The explicit length 8 keeps the zero version byte, at which a plain C string would end. The
  // header length follows as two bytes, low byte first, and counts the newline: 300 becomes 0x2c
  // 0x01.
  return std::string("\x93NUMPY\x01\x00", 8) + char(header.size() & 0xff) +
         char(header.size() >> 8) + header + data;
}

TEST(NpzTest, MalformedNpyHeadersThrowBeforeAllocating) {
  // Each case gets 8 bytes of data. Shape (2, 3) of 4-byte floats needs 24, and the three
  // 999999999 dimensions multiply to about 1e27, beyond 64 bits, so an unchecked product would
  // wrap. The empty shape is a single 16-byte value, and 99999999999 does not fit a 32-bit int.
  const std::pair<std::string, const char*> cases[] = {
      {"{'descr': '<f4', 'fortran_order': False, 'shape': (2, 3), }",
       "shape (2, 3) needs more than the 8 bytes of npy data"},
      {"{'descr': '<f4', 'fortran_order': False, 'shape': (999999999, 999999999, 999999999), }",
       "shape (999999999, 999999999, 999999999) needs more than the 8 bytes of npy data"},
      {"{'descr': '<c16', 'fortran_order': False, 'shape': (), }", "truncated npy data"},
      {"{'descr': '<f4', 'fortran_order': False, 'shape': (-1, 2), }", "malformed npy shape"},
      {"{'descr': '<f4', 'fortran_order': False, 'shape': (99999999999,), }",
       "malformed npy shape"},
      {"{'descr': '<f4', 'fortran_order': False, 'shape': 2, }", "malformed npy shape"},
      {"{'descr': '<f0', 'fortran_order': False, 'shape': (2,), }", "unsupported npy type"},
      {"{'descr': '<f99999999999999999999', 'fortran_order': False, 'shape': (2,), }",
       "unsupported npy type"},
      {"{'descr': <f4, 'fortran_order': False, 'shape': (2,), }", "unsupported npy type"},
  };
  for (const auto& c : cases)
    EXPECT_TRUE(marian_testing::ThrowsWith<std::runtime_error>(
        [&] { npz::parseNpy("w", npy(c.first, std::string(8, '\0')), "m.npz"); },
        "npz file m.npz, entry 'w': " + std::string(c.second)))
        << c.first;
}

TEST(NpzTest, AnEmptyArrayLoadsAsAnEmptyParameter) {
  ExpressionGraph graph(true);
  graph.loadParameters(
      {npz::parseNpy("w", npy("{'descr': '<f4', 'fortran_order': False, 'shape': (0, 4), }", ""),
                     "m.npz")},
      "", "m.npz");
  // A zero dimension is a valid shape: 0 x 4 needs no data bytes, and the parameter is still found
  // under that shape.
  EXPECT_EQ(graph.param("w", 0, 4).data.size(), 0u);
}

TEST(NpzDeathTest, OnlyNpzFilesOfFloat32ParametersLoad) {
  EXPECT_DEATH(io::loadItems(kFixtureScript),
               "Unknown model file format for file .*make_npz_fixtures.py");
  ExpressionGraph graph(true);
  // Reading a float64 archive succeeds; the type is refused only when the items are loaded as
  // parameters.
  auto items = io::loadItems(kNpzDir + "numpy-float64.npz");
  EXPECT_TRUE(marian_testing::ThrowsWith<InputError>(
      [&] { graph.loadParameters(items, "F0::", "numpy-float64.npz"); },
      "Parameter 'weights' in numpy-float64.npz has type <f8"));
}

TEST(ExpressionGraphTest, ParametersAreCheckedByNameAndShape) {
  ExpressionGraph graph(true);
  graph.loadParameters(io::loadItems(kNpzDir + "numpy-stored.npz"), "F0::", "numpy-stored.npz");
  EXPECT_EQ(graph.param("F0::weights", 2, 3).data[1], 0.25f);
  // 3x2 and 2x3 both hold 6 values, so this passes only if the dimensions are compared, not just
  // the sizes.
  EXPECT_TRUE(marian_testing::ThrowsWith<InputError>(
      [&] { graph.param("F0::weights", 3, 2); },
      "Requested shape shape=3x2 size=6 for existing parameter 'F0::weights' does not "
      "match original shape shape=2x3 size=6 of numpy-stored.npz"));
  EXPECT_TRUE(marian_testing::ThrowsWith<InputError>(
      [&] { graph.param("F0::absent", 1, 1); },
      "parameter 'F0::absent' with type float32 (specified: float32) is newly created; "
      "numpy-stored.npz holds no tensor of that name"));
}

}  // namespace
}  // namespace marian
