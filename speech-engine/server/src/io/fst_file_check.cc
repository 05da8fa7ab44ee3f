/*
 * Looks for lengths, counts and state numbers in an OpenFst file that cannot fit its own bytes.
 * FindFstFileFault measures the bytes left, sends a parser through header, symbol tables and body,
 * returns the first fault thrown on the way and puts the stream back where it was. The parser
 * lowers its count of bytes left with every read, and the checks compare lengths and counts with
 * it before memory is sized from them. A file with another magic number or a header that ends
 * early gives no fault here, and the body is examined only for standard arcs.
 */
#include "fst_file_check.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <sstream>
#include <vector>

#include "base/io-limits.h"

namespace speech_engine {

namespace {

constexpr std::int32_t kFstMagicNumber = 2125659606;
constexpr std::int32_t kSymbolTableMagicNumber = 2125658996;
constexpr std::int32_t kFlagHasInputSymbols = 0x1;
constexpr std::int32_t kFlagHasOutputSymbols = 0x2;
constexpr std::int32_t kFlagIsAligned = 0x4;
constexpr std::int64_t kConstStateBytes = 20;   // final weight and four uint32 counts
constexpr std::int64_t kArcBytes = 16;          // ilabel, olabel, weight, nextstate
constexpr std::int64_t kVectorStateBytes = 12;  // final weight and an int64 arc count
constexpr std::int64_t kSymbolBytes = 12;       // an empty string's length and an int64 key
constexpr std::int64_t kAlignment = 16;

// Thrown by the parser when it finds a fault; caught by FindFstFileFault.
struct FaultFound {
  FstFileFault fault;
};

// Never returns, so the code after a call can rely on the condition that was checked.
[[noreturn]] void Fail(FstFileFault::Part part, const std::string &what) {
  throw FaultFound{FstFileFault{part, what}};
}

// Reads the file's fields in order, keeping count of the bytes left.
class FstFileParser {
 public:
  // `left` must count the bytes from the stream's current position, as all later bounds are
  // derived from it.
  FstFileParser(std::istream &is, std::int64_t left) : is_(is), left_(left) {}

  std::int64_t left() const { return left_; }

  // Reads a raw value; false when the stream ends first.
  template <class T>
  bool Read(T *value) {
    // Testing the count first leaves the stream's state good when too little is left. T may be an
    // array: three int32 values take 12 bytes.
    if (left_ < static_cast<std::int64_t>(sizeof(T))) return false;
    is_.read(reinterpret_cast<char *>(value), sizeof(T));
    if (is_.gcount() != static_cast<std::streamsize>(sizeof(T))) return false;
    left_ -= static_cast<std::int64_t>(sizeof(T));
    return true;
  }

  // Reads a string (an int32 length and its bytes); false when the stream
  // ends first. A negative length or one longer than the bytes left is a
  // fault of `part` named by `field`.
  bool ReadString(FstFileFault::Part part, const std::string &field, std::string *value) {
    std::int32_t length = 0;
    if (!Read(&length)) return false;
    // The length field itself is already deducted here: with 10 bytes left before the call, 6
    // remain and a length of 7 is a fault.
    if (length < 0 || length > left_) {
      std::ostringstream what;
      what << field << " has length " << length << " but " << left_ << " bytes are left";
      Fail(part, what.str());
    }
    value->resize(static_cast<size_t>(length));
    if (length > 0) is_.read(&(*value)[0], length);
    left_ -= length;
    return true;
  }

  // Reads `count` records of `record_bytes` bytes each into *records.
  void ReadRecords(std::int64_t count, std::int64_t record_bytes, std::vector<char> *records) {
    // The caller must have checked that the records fit in the bytes left; this bounds both the
    // product and the allocation.
    records->resize(static_cast<size_t>(count * record_bytes));
    is_.read(records->data(), static_cast<std::streamsize>(records->size()));
    left_ -= count * record_bytes;
  }

  // Skips the zero bytes up to the next multiple of 16 of the absolute
  // stream position, as aligned files hold them.
  void SkipAlignment() {
    const std::int64_t position = static_cast<std::int64_t>(is_.tellg());
    // At position 70 the remainder is 6 and the padding 10; at 64 the outer remainder turns 16
    // into 0.
    const std::int64_t padding = (kAlignment - position % kAlignment) % kAlignment;
    // Near the end of the file the padding may exceed what is left, and the count must not become
    // negative.
    const std::int64_t skipped = std::min(padding, left_);
    is_.seekg(skipped, std::ios::cur);
    left_ -= skipped;
  }

 private:
  std::istream &is_;
  std::int64_t left_;
};

// Raises a fault unless `count` items of `item_bytes` bytes each fit in
// what is left; `field` names the count.
void CheckCountFits(const FstFileParser &parser, const std::string &field, std::int64_t count,
                    std::int64_t item_bytes) {
  if (count < 0) Fail(FstFileFault::kBody, field + " is negative: " + std::to_string(count));
  // Dividing the bytes left avoids the overflow that multiplying a huge count could cause. With 50
  // bytes left, at most 3 arcs of 16 bytes fit.
  if (count > parser.left() / item_bytes) {
    std::ostringstream what;
    what << field << " is " << count << " but " << count << " items of at least " << item_bytes
         << " bytes do not fit in the " << parser.left() << " bytes left";
    Fail(FstFileFault::kBody, what.str());
  }
}

// Walks one whole symbol table, keeping none of it, so that the parser stands at the first byte
// after it, where the next table or the body begins.
void CheckSymbolTable(FstFileParser *parser, const std::string &table) {
  const std::string truncated = table + " is truncated";
  std::int32_t magic = 0;
  if (!parser->Read(&magic)) Fail(FstFileFault::kBody, truncated);
  if (magic != kSymbolTableMagicNumber) {
    Fail(FstFileFault::kBody, table + " has the magic number " + std::to_string(magic) +
                                  ", expected " + std::to_string(kSymbolTableMagicNumber));
  }
  std::string text;
  std::int64_t available_key = 0, num_symbols = 0;
  if (!parser->ReadString(FstFileFault::kBody, table + " name", &text) ||
      !parser->Read(&available_key) || !parser->Read(&num_symbols))
    Fail(FstFileFault::kBody, truncated);
  // This bounds the loop by the file size. The symbols' texts take further bytes, so the loop
  // still has to watch for the end.
  CheckCountFits(*parser, table + " symbol count", num_symbols, kSymbolBytes);
  for (std::int64_t n = 0; n < num_symbols; n++) {
    std::int64_t key = 0;
    if (!parser->ReadString(FstFileFault::kBody, table + " symbol " + std::to_string(n), &text) ||
        !parser->Read(&key))
      Fail(FstFileFault::kBody, truncated);
  }
}

// -1 is OpenFst's mark for no start state, and the only value accepted when there are no states.
void CheckStart(std::int64_t start, std::int64_t num_states) {
  if (start < -1 || start >= num_states) {
    Fail(FstFileFault::kBody, "start state " + std::to_string(start) + " is not one of the " +
                                  std::to_string(num_states) + " states");
  }
}

// A const body holds the array of states and then the array of arcs, each starting on a 16-byte
// boundary when the file is aligned.
void CheckConstBody(FstFileParser *parser, bool aligned, std::int64_t start,
                    std::int64_t num_states, std::int64_t num_arcs) {
  if (aligned) parser->SkipAlignment();
  CheckCountFits(*parser, "numstates", num_states, kConstStateBytes);
  CheckStart(start, num_states);
  // The states are walked in blocks, each state's arcs checked to lie in
  // the arc array.
  constexpr std::int64_t kStatesPerBlock = 4096;
  std::vector<char> block;
  for (std::int64_t first = 0; first < num_states; first += kStatesPerBlock) {
    const std::int64_t count = std::min(kStatesPerBlock, num_states - first);
    parser->ReadRecords(count, kConstStateBytes, &block);
    for (std::int64_t i = 0; i < count; i++) {
      std::uint32_t fields[4];
      // Skips the final weight; copying avoids reading integers from a possibly misaligned
      // address.
      std::memcpy(fields, block.data() + i * kConstStateBytes + sizeof(float), sizeof(fields));
      const std::uint32_t first_arc = fields[0], num_state_arcs = fields[1];
      const std::uint32_t input_epsilons = fields[2], output_epsilons = fields[3];
      // The sum is taken in 64 bits: as uint32, 4294967295 + 1 would wrap to 0 and pass. Epsilon
      // arcs are a subset of the state's arcs, so they cannot outnumber them.
      if (static_cast<std::int64_t>(first_arc) + num_state_arcs > num_arcs ||
          input_epsilons > num_state_arcs || output_epsilons > num_state_arcs) {
        std::ostringstream what;
        what << "state " << first + i << " has " << num_state_arcs << " arcs from arc " << first_arc
             << " (" << input_epsilons << " and " << output_epsilons
             << " epsilon arcs), outside the " << num_arcs << " arcs";
        Fail(FstFileFault::kBody, what.str());
      }
    }
  }
  if (aligned) parser->SkipAlignment();
  // Only now is the parser at the arc array, so the bytes left are those available to the arcs.
  CheckCountFits(*parser, "numarcs", num_arcs, kArcBytes);
}

// A vector body stores each state directly followed by its arcs, so states have no fixed size and
// must be walked one by one.
void CheckVectorBody(FstFileParser *parser, std::int64_t start, std::int64_t num_states) {
  // -1: the states run to the end of the file.
  const bool counted = num_states != -1;
  if (counted) CheckCountFits(*parser, "numstates", num_states, kVectorStateBytes);
  std::int64_t states = 0, largest_next_state = -1;
  while (counted ? states < num_states : parser->left() > 0) {
    float final_weight = 0;
    std::int64_t num_state_arcs = 0;
    if (!parser->Read(&final_weight) || !parser->Read(&num_state_arcs))
      Fail(FstFileFault::kBody, "state " + std::to_string(states) + " is truncated");
    CheckCountFits(*parser, "arc count of state " + std::to_string(states), num_state_arcs,
                   kArcBytes);
    for (std::int64_t a = 0; a < num_state_arcs; a++) {
      std::int32_t labels_and_weight[3];
      std::int32_t next_state = 0;
      // The results need no test: the count check above ensured 16 bytes for each arc, and these
      // two reads take 12 and 4.
      parser->Read(&labels_and_weight);
      parser->Read(&next_state);
      if (next_state < 0) {
        Fail(FstFileFault::kBody, "an arc of state " + std::to_string(states) +
                                      " leads to the state " + std::to_string(next_state));
      }
      // An arc may lead to a state further on, and without a stored count the total is known only
      // at the end, so the largest target is kept until then.
      largest_next_state = std::max<std::int64_t>(largest_next_state, next_state);
    }
    states++;
  }
  // States are numbered from 0: with 5 states, a largest target of 4 is valid and 5 is a fault.
  if (largest_next_state >= states) {
    Fail(FstFileFault::kBody, "an arc leads to the state " + std::to_string(largest_next_state) +
                                  " of " + std::to_string(states) + " states");
  }
  // Uses the number of states read, because the header's count may be -1.
  CheckStart(start, states);
}

void CheckFstFile(FstFileParser *parser) {
  std::int32_t magic = 0;
  if (!parser->Read(&magic) || magic != kFstMagicNumber) return;
  std::string fst_type, arc_type;
  std::int32_t version = 0, flags = 0;
  std::uint64_t properties = 0;
  std::int64_t start = 0, num_states = 0, num_arcs = 0;
  // The order is that of the file. A header that ends early returns without a fault, but an
  // impossible string length throws one of the header.
  if (!parser->ReadString(FstFileFault::kHeader, "the FST type", &fst_type) ||
      !parser->ReadString(FstFileFault::kHeader, "the arc type", &arc_type) ||
      !parser->Read(&version) || !parser->Read(&flags) || !parser->Read(&properties) ||
      !parser->Read(&start) || !parser->Read(&num_states) || !parser->Read(&num_arcs))
    return;
  // The tables lie between header and body, input first, and must be walked to reach the body.
  if (flags & kFlagHasInputSymbols) CheckSymbolTable(parser, "the input symbol table");
  if (flags & kFlagHasOutputSymbols) CheckSymbolTable(parser, "the output symbol table");
  // The arc size used by the body checks holds only for standard arcs.
  if (arc_type != "standard") return;
  if (fst_type == "const") {
    // Version 1 counts as aligned even without the flag.
    CheckConstBody(parser, version == 1 || (flags & kFlagIsAligned), start, num_states, num_arcs);
  } else if (fst_type == "vector") {
    CheckVectorBody(parser, start, num_states);
  } else {
    Fail(FstFileFault::kBody, "the FST type \"" + fst_type + "\" is not const or vector");
  }
}

}  // namespace

FstFileFault FindFstFileFault(std::istream &is) {
  const std::int64_t left = kaldi::BytesLeftInStream(is);
  // Without a known number of bytes left there is nothing to check against, so the default result
  // is returned.
  if (left < 0) return FstFileFault();
  const std::streampos start = is.tellg();
  FstFileParser parser(is, left);
  FstFileFault fault;
  try {
    CheckFstFile(&parser);
  } catch (const FaultFound &found) {
    fault = found.fault;
  }
  // The state is cleared first because seekg does nothing on a stream that has failed.
  is.clear();
  is.seekg(start);
  return fault;
}

}  // namespace speech_engine
