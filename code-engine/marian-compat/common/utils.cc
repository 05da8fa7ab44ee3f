/*
 * String helpers that cut a line into pieces at a delimiter and glue pieces together again with
 * one.
 */
#include "common/utils.h"

namespace marian {
namespace utils {

void split(const std::string& line, std::vector<std::string>& pieces, const std::string& del,
           bool keepEmpty, bool anyOf) {
  pieces.clear();
  size_t start = 0;
  for (;;) {
    size_t end = anyOf ? line.find_first_of(del, start) : line.find(del, start);
    std::string piece =
        line.substr(start, end == std::string::npos ? std::string::npos : end - start);
    if (keepEmpty || !piece.empty()) pieces.push_back(piece);
    // An empty `del` matches at `start` without moving forward, so the loop has to stop here to
    // end at all.
    if (end == std::string::npos || del.empty()) break;
    // Cutting "a, b" at ", " resumes at 3; with `anyOf` it resumes at 2 and the space cuts again.
    start = end + (anyOf ? 1 : del.size());
  }
}

std::vector<std::string> split(const std::string& line, const std::string& del, bool keepEmpty,
                               bool anyOf) {
  std::vector<std::string> pieces;
  split(line, pieces, del, keepEmpty, anyOf);
  return pieces;
}

std::string join(const std::vector<std::string>& pieces, const std::string& del) {
  std::string out;
  for (size_t i = 0; i < pieces.size(); ++i) out += (i ? del : "") + pieces[i];
  return out;
}

}  // namespace utils
}  // namespace marian
