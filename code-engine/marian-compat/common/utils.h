#pragma once

#include <string>
#include <vector>

namespace marian {
namespace utils {

// Splits `line` at every occurrence of `del` (or, with `anyOf`, at every
// character of `del`), left to right without overlaps. Empty pieces are
// dropped unless `keepEmpty`.
void split(const std::string& line, std::vector<std::string>& pieces, const std::string& del = " ",
           bool keepEmpty = false, bool anyOf = false);
std::vector<std::string> split(const std::string& line, const std::string& del = " ",
                               bool keepEmpty = false, bool anyOf = false);

// The pieces with `del` between each two.
std::string join(const std::vector<std::string>& pieces, const std::string& del = " ");

}  // namespace utils
}  // namespace marian
