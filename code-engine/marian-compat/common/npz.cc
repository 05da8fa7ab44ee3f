/*
 * Reads numpy arrays out of zip archives. The end record at the tail of the file leads to the
 * central directory, whose headers are walked in order; each wanted entry is read, inflated if
 * needed, checked against its CRC and parsed into an Item. Lengths and offsets come from the file
 * itself, so they are compared with the bytes present before anything is read or allocated by
 * them. Every failure ends in one throwing helper that names the file and, where known, the entry.
 */
#include "common/npz.h"

#include <cctype>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <functional>
#include <sstream>
#include <stdexcept>

#include <zlib.h>

namespace marian {
namespace npz {
namespace {

// Assembles a little-endian value byte by byte, independent of the host's order and alignment. The
// caller must ensure that four bytes exist at `at`. The cast on the top byte avoids shifting into
// the sign bit of an int.
uint32_t readU32(const std::string& data, size_t at) {
  const auto* p = reinterpret_cast<const unsigned char*>(data.data() + at);
  return p[0] | (p[1] << 8) | (p[2] << 16) | ((uint32_t)p[3] << 24);
}

uint16_t readU16(const std::string& data, size_t at) {
  const auto* p = reinterpret_cast<const unsigned char*>(data.data() + at);
  return (uint16_t)(p[0] | (p[1] << 8));
}

// An empty `entry` marks a fault of the whole archive. As this never returns, callers need no
// return value after it.
[[noreturn]] void fail(const std::string& path, const std::string& entry, const std::string& what) {
  std::string message = "npz file " + path;
  if (!entry.empty()) message += ", entry '" + entry + "'";
  throw std::runtime_error(message + ": " + what);
}

// Deflate expands data at most 1032-fold; an entry may declare no more than
// that and never more than 1 GiB.
constexpr size_t kMaxDeflateRatio = 1032;
constexpr size_t kMaxInflatedBytes = size_t(1) << 30;

// Inflates `compressed`, which declares `expected` bytes, after checking
// that deflate can reach that size from it.
std::string inflateRaw(const std::string& compressed, size_t expected, const std::string& path,
                       const std::string& entry) {
  // Ten compressed bytes, for example, may declare at most 10 * 1032 + 64 = 10384. The check must
  // come before the reserve below, which allocates the declared size.
  if (expected > kMaxInflatedBytes || expected > compressed.size() * kMaxDeflateRatio + 64)
    fail(path, entry,
         "declares " + std::to_string(expected) + " uncompressed bytes for " +
             std::to_string(compressed.size()) + " compressed ones");
  std::string out;
  out.reserve(expected);
  z_stream stream{};
  // Negative window bits select raw deflate data without a zlib header, which is how zip stores
  // it.
  if (inflateInit2(&stream, -MAX_WBITS) != Z_OK) fail(path, entry, "cannot start decompression");
  stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(compressed.data()));
  stream.avail_in = (uInt)compressed.size();
  int status = Z_OK;
  char chunk[65536];
  // The loop also runs when exactly `expected` bytes are out, so that inflate can still report the
  // end of the stream. Excess output stops it after at most one chunk too many, and cut-off input
  // stops it through an error status.
  while (status == Z_OK && out.size() <= expected) {
    stream.next_out = reinterpret_cast<Bytef*>(chunk);
    stream.avail_out = sizeof chunk;
    status = inflate(&stream, Z_NO_FLUSH);
    out.append(chunk, sizeof chunk - stream.avail_out);
  }
  inflateEnd(&stream);
  if (status != Z_STREAM_END || out.size() != expected) fail(path, entry, "corrupt deflated data");
  return out;
}

// The value text of `key` in a npy header dictionary ("{'descr': '<f4', ...}").
std::string dictValue(const std::string& header, const std::string& key, const std::string& path,
                      const std::string& name) {
  size_t at = header.find("'" + key + "'");
  if (at == std::string::npos) fail(path, name, "npy header lacks '" + key + "'");
  at = header.find(':', at);
  if (at == std::string::npos) fail(path, name, "malformed npy header");
  ++at;
  while (at < header.size() && header[at] == ' ') ++at;
  // The value is a tuple, a quoted string or a bare word such as False. Parentheses and quotes
  // stay in the result, and callers strip them.
  size_t end;
  if (header[at] == '(')
    end = header.find(')', at) + 1;
  else if (header[at] == '\'')
    end = header.find('\'', at + 1) + 1;
  else
    end = header.find_first_of(",}", at);
  // In the first two branches a missing closing character makes npos + 1 wrap to 0, hence the test
  // for 0 beside npos.
  if (end == std::string::npos || end == 0) fail(path, name, "malformed npy header");
  return header.substr(at, end - at);
}

// The byte size of one element of the numpy type text ("<f4": 4), which
// must be a byte order mark, a letter and a decimal size from 1 to 16.
size_t wordSizeOf(const std::string& dtype, const std::string& path, const std::string& name) {
  // Four characters at most leave two digits for the size, so stoul can't overflow. Big-endian
  // types, marked ">", are refused.
  bool wellFormed = dtype.size() >= 3 && dtype.size() <= 4 &&
                    (dtype[0] == '<' || dtype[0] == '|') && std::isalpha((unsigned char)dtype[1]) &&
                    dtype.find_first_not_of("0123456789", 2) == std::string::npos;
  size_t wordSize = wellFormed ? std::stoul(dtype.substr(2)) : 0;
  if (wordSize < 1 || wordSize > 16) fail(path, name, "unsupported npy type '" + dtype + "'");
  return wordSize;
}

// The dimensions of a npy shape text ("(2, 3)", "(5,)", "()"): decimal
// numbers that fit an int.
std::vector<int> shapeOf(const std::string& shapeText, const std::string& path,
                         const std::string& name) {
  if (shapeText.size() < 2 || shapeText.front() != '(' || shapeText.back() != ')')
    fail(path, name, "malformed npy shape " + shapeText);
  std::vector<int> shape;
  std::stringstream dims(shapeText.substr(1, shapeText.size() - 2));
  std::string dim;
  while (std::getline(dims, dim, ',')) {
    size_t first = dim.find_first_not_of(' '), last = dim.find_last_not_of(' ');
    // Blank pieces are skipped, so "(5, )" gives one dimension and "()" gives none.
    if (first == std::string::npos) continue;
    std::string digits = dim.substr(first, last - first + 1);
    // Nine digits reach 999999999 at most, which fits an int.
    if (digits.size() > 9 || digits.find_first_not_of("0123456789") != std::string::npos)
      fail(path, name, "malformed npy shape " + shapeText);
    shape.push_back(std::stoi(digits));
  }
  return shape;
}

}  // namespace

io::Item parseNpy(const std::string& name, const std::string& bytes, const std::string& path) {
  if (bytes.size() < 10 || bytes.compare(0, 6, "\x93NUMPY") != 0)
    fail(path, name, "not a npy array");
  size_t headerLength, headerStart;
  // Version 1 stores the header length in two bytes and version 2 in four, which moves the header
  // start from 10 to 12.
  if (bytes[6] == 1) {
    headerLength = readU16(bytes, 8);
    headerStart = 10;
  } else if (bytes[6] == 2 && bytes.size() >= 12) {
    headerLength = readU32(bytes, 8);
    headerStart = 12;
  } else {
    fail(path, name, "unsupported npy version");
  }
  if (headerStart + headerLength > bytes.size()) fail(path, name, "truncated npy header");
  std::string header = bytes.substr(headerStart, headerLength);

  io::Item item;
  item.name = name;
  std::string descr = dictValue(header, "descr", path, name);
  if (descr.size() < 2 || descr.front() != '\'' || descr.back() != '\'')
    fail(path, name, "unsupported npy type " + descr);
  item.dtype = descr.substr(1, descr.size() - 2);
  size_t wordSize = wordSizeOf(item.dtype, path, name);
  if (dictValue(header, "fortran_order", path, name) != "False")
    fail(path, name, "Fortran-ordered arrays are not supported");
  item.shape = shapeOf(dictValue(header, "shape", path, name), path, name);
  if (item.shape.size() == 1)
    item.shape.insert(item.shape.begin(), 1);  // vectors are [1, n] parameters

  // The element count, checked against the payload before anything is
  // allocated for it.
  size_t dataStart = headerStart + headerLength;
  size_t payload = bytes.size() - dataStart;
  // Counts bytes rather than elements. For "<f4" and shape (2, 3) with 24 bytes of payload it goes
  // 4, 8, 24.
  size_t dataBytes = wordSize;
  for (int dim : item.shape) {
    // Dividing the payload instead of multiplying first keeps the product from overflowing. A
    // dimension of 0 skips the division and makes the total 0.
    if (dim != 0 && dataBytes > payload / (size_t)dim)
      fail(path, name,
           "shape " + dictValue(header, "shape", path, name) + " needs more than the " +
               std::to_string(payload) + " bytes of npy data");
    dataBytes *= (size_t)dim;
  }
  // Matters for an empty shape, where the loop never ran and the single element itself may not
  // fit. Extra bytes after the data are ignored.
  if (dataBytes > payload) fail(path, name, "truncated npy data");
  item.bytes.assign(bytes.begin() + dataStart, bytes.begin() + dataStart + dataBytes);
  return item;
}

namespace {

// An archive opened for reads at offsets: only the bytes asked for are held,
// and a read that would pass the end of the file fails with `what`.
class ArchiveFile {
public:
  explicit ArchiveFile(const std::string& path) : path_(path), in_(path, std::ios::binary) {
    if (!in_) fail(path_, "", "cannot open the file");
    in_.seekg(0, std::ios::end);
    std::streamoff end = in_.tellg();
    if (end < 0) fail(path_, "", "cannot read the file");
    size_ = (size_t)end;
  }

  size_t size() const { return size_; }

  // The `count` bytes at `at`; fails naming `entry` with `what` when they
  // are not all in the file.
  std::string read(size_t at, size_t count, const std::string& entry, const std::string& what) {
    // Testing `at` first keeps the subtraction from wrapping, and no sum is formed that could
    // overflow. The buffer is allocated only after this.
    if (at > size_ || count > size_ - at) fail(path_, entry, what);
    std::string bytes(count, '\0');
    in_.seekg((std::streamoff)at);
    if (count > 0 && !in_.read(&bytes[0], (std::streamsize)count))
      fail(path_, entry, "cannot read the file");
    return bytes;
  }

private:
  // Only a reference, so the path passed in must outlive this object.
  const std::string& path_;
  std::ifstream in_;
  size_t size_ = 0;
};

// The offset of the end record, which sits in the last 64 KiB + 22 bytes.
size_t findEndRecord(ArchiveFile& file, const std::string& path) {
  // 65557 is the 22-byte record plus the longest comment, 65535 bytes, that can follow it.
  size_t tailStart = file.size() > 65557 ? file.size() - 65557 : 0;
  std::string tail = file.read(tailStart, file.size() - tailStart, "", "not a zip archive");
  // Searches backwards from the last place where a whole record fits, so the match nearest the end
  // wins. A tail under 22 bytes skips the loop and fails.
  for (size_t at = tail.size() >= 22 ? tail.size() - 22 : std::string::npos;
       at != std::string::npos; --at) {
    if (tail.compare(at, 4, "PK\x05\x06") == 0) return tailStart + at;
    if (at == 0) break;
  }
  fail(path, "", "not a zip archive");
}

// The entries of the archive whose names (without ".npy") `wanted` accepts,
// each read from the file on its own.
std::vector<io::Item> readSelected(const std::string& path,
                                   const std::function<bool(const std::string&)>& wanted) {
  ArchiveFile file(path);
  size_t end = findEndRecord(file, path);
  std::string endRecord = file.read(end, 22, "", "not a zip archive");
  size_t count = readU16(endRecord, 10);
  size_t offset = readU32(endRecord, 16);

  std::vector<io::Item> items;
  for (size_t i = 0; i < count; ++i) {
    std::string header = file.read(offset, 46, "", "corrupt central directory");
    if (header.compare(0, 4, "PK\x01\x02") != 0) fail(path, "", "corrupt central directory");
    uint16_t method = readU16(header, 10);
    uint32_t crc = readU32(header, 16);
    // Both sizes come from the central directory, because a local header may hold zeros when the
    // archive was written as a stream.
    size_t compressedSize = readU32(header, 20);
    size_t size = readU32(header, 24);
    size_t nameLength = readU16(header, 28);
    size_t extraLength = readU16(header, 30);
    size_t commentLength = readU16(header, 32);
    size_t local = readU32(header, 42);
    std::string name = file.read(offset + 46, nameLength, "", "corrupt central directory");
    // Moves to the next directory header before any `continue` can skip the rest of the loop.
    offset += 46 + nameLength + extraLength + commentLength;

    std::string localHeader = file.read(local, 30, name, "corrupt local header");
    if (localHeader.compare(0, 4, "PK\x03\x04") != 0) fail(path, name, "corrupt local header");
    // The local name and extra lengths are read anew, since the extra field may differ in length
    // from the one in the directory.
    size_t dataStart = local + 30 + readU16(localHeader, 26) + readU16(localHeader, 28);
    if (dataStart > file.size() || compressedSize > file.size() - dataStart)
      fail(path, name, "truncated entry");
    std::string itemName = name;
    if (itemName.size() > 4 && itemName.compare(itemName.size() - 4, 4, ".npy") == 0)
      itemName.resize(itemName.size() - 4);
    // The header checks above apply to unwanted entries too, so a damaged one fails even a read of
    // a single other entry. Compression method, sizes and CRC are checked for wanted entries only.
    if (!wanted(itemName)) continue;
    if (method != 0 && method != 8)
      fail(path, name, "unsupported compression method " + std::to_string(method));
    if (method == 0 && size != compressedSize)
      fail(path, name,
           "stored entry of " + std::to_string(compressedSize) + " bytes declares " +
               std::to_string(size));
    std::string data = file.read(dataStart, compressedSize, name, "truncated entry");
    if (method == 8) data = inflateRaw(data, size, path, name);
    // The CRC covers the uncompressed bytes, so it is tested after inflating.
    if (crc32(0, reinterpret_cast<const Bytef*>(data.data()), (uInt)data.size()) != crc)
      fail(path, name, "CRC mismatch");

    items.push_back(parseNpy(itemName, data, path));
  }
  return items;
}

}  // namespace

std::vector<io::Item> readAll(const std::string& path) {
  return readSelected(path, [](const std::string&) { return true; });
}

// `name` is compared without the ".npy" ending. The result is empty when nothing matches and holds
// several items if the archive repeats the name.
std::vector<io::Item> readEntry(const std::string& path, const std::string& name) {
  return readSelected(path, [&name](const std::string& itemName) { return itemName == name; });
}

}  // namespace npz
}  // namespace marian
