#pragma once

#include <string>
#include <vector>

#include "common/io_item.h"

namespace marian {
namespace npz {

// Reads every entry of a numpy zip archive (stored or deflated entries, each
// a version 1.0 or 2.0 npy array). Entry names lose their ".npy" suffix.
// Throws std::runtime_error naming the file and the entry on malformed
// input, an unreadable file, a CRC mismatch, big-endian or Fortran-ordered
// data. The file is read entry by entry: beside the items returned, no more
// than one entry's bytes are held at a time.
std::vector<io::Item> readAll(const std::string& path);
// The entry `name` alone (none when absent), with the same checks.
std::vector<io::Item> readEntry(const std::string& path, const std::string& name);

// Parses one npy array (magic, header dictionary, data) named `name`.
io::Item parseNpy(const std::string& name, const std::string& bytes, const std::string& path);

}  // namespace npz
}  // namespace marian
