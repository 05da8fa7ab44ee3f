/*
 * Checks that FileStream keeps every byte of a file and turns unreadable paths into an empty
 * stream.
 */
#include "file_stream.h"

#include <gtest/gtest.h>

#include "temporary_file.h"

namespace code_engine {
namespace {

TEST(FileStreamTest, ReadsTheWholeFileAsRawBytes) {
  // The explicit length of 8 keeps the bytes after the embedded null, where a plain literal would
  // end.
  const std::string content("a\r\nb\0c\n\xff", 8);
  code_engine_testing::TemporaryFile file(content);
  EXPECT_EQ(FileStream(file.path())->str(), content);
}

TEST(FileStreamTest, AFileThatCannotBeReadGivesAnEmptyStream) {
  for (const std::string path : {"/nonexistent/file", "/", ""}) {
    SCOPED_TRACE(path);
    std::unique_ptr<std::istringstream> stream = FileStream(path);
    EXPECT_EQ(stream->str(), "");
    std::string line;
    EXPECT_FALSE(std::getline(*stream, line));
  }
}

}  // namespace
}  // namespace code_engine
