/*
 * Loads, validates and saves the table that maps each phone to an HMM shape, and answers questions
 * about those shapes. The phones sharing a shape share one entry: phone2idx_ holds the entry index
 * for each phone id, with -1 for ids not in use, and phones_ lists the used ids in ascending
 * order. Reading fills these three members from text or binary and then runs one common check, on
 * which the query methods rely. The files have a compact form for topologies whose states use the
 * same pdf class for the forward and the self-loop transitions, and a longer one for the rest.
 */
#include "hmm/hmm-topology.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <set>
#include <string>

#include "base/io-limits.h"
#include "util/stl-utils.h"
#include "util/text-utils.h"

namespace kaldi {

// Replaces the previous contents. The members are cleared before parsing, so a read that raises an
// error leaves the object empty or partly filled, not as it was.
void HmmTopology::Read(std::istream &is, bool binary) {
  ExpectToken(is, binary, "<Topology>");
  phones_.clear();
  phone2idx_.clear();
  entries_.clear();
  if (binary)
    ReadBinary(is);
  else
    ReadText(is);
  // Both readers test little more than the syntax and the counts; the relations between phones,
  // entries and states are verified here for either format.
  Check();
}

namespace {

// The largest phone id a text topology may name: the phone-to-entry table
// has one element per id up to the largest, and no phone set comes near a
// million phones, so a larger id is taken as a corrupt file rather than
// sized for.
const int32 kMaxTextPhone = 1 << 20;

// Reads the phone ids of a text entry up to "</ForPhones>" (the
// "<ForPhones>" already read).
std::vector<int32> ReadTextPhones(std::istream &is) {
  std::vector<int32> phones;
  while (true) {
    std::string s;
    is >> s;
    // Running out of input before the closing token also ends up here, so the loop cannot spin on
    // an exhausted stream.
    if (is.fail())
      KALDI_ERR << "Reading HmmTopology object, unexpected end of file while expecting phones.";
    if (s == "</ForPhones>") return phones;
    int32 phone;
    if (!ConvertStringToInteger(s, &phone))
      KALDI_ERR << "Reading HmmTopology object, expected integer, got instead " << s;
    // The bound matters because AddEntry grows the phone table to the id plus one: phone 1000
    // alone makes a table of 1001 elements.
    if (phone <= 0 || phone > kMaxTextPhone)
      KALDI_ERR << "Reading HmmTopology object, invalid phone " << phone << " (phones are 1 to "
                << kMaxTextPhone << ")";
    phones.push_back(phone);
  }
}

// Reads one text state, from its number (after "<State>") to "</State>",
// and appends it to *entry; *token receives the token after "</State>".
void ReadTextState(std::istream &is, HmmTopology::TopologyEntry *entry, std::string *token) {
  const bool binary = false;
  int32 state;
  ReadBasicType(is, binary, &state);
  // Transitions name their destination by number, and that number is used as an index into the
  // entry, so states must arrive as 0, 1, 2 and so on.
  if (state != static_cast<int32>(entry->size()))
    KALDI_ERR << "States are expected to be in order from zero, expected " << entry->size()
              << ", got " << state;
  ReadToken(is, binary, token);
  // A state that names no pdf class keeps kNoPdf for both and is thereby nonemitting.
  int32 forward_pdf_class = kNoPdf, self_loop_pdf_class = kNoPdf;
  if (*token == "<PdfClass>") {
    ReadBasicType(is, binary, &forward_pdf_class);
    // The short form gives one class for both uses, so a later IsHmm still sees the two as equal.
    self_loop_pdf_class = forward_pdf_class;
    ReadToken(is, binary, token);
    if (*token == "<SelfLoopPdfClass>")
      KALDI_ERR << "pdf classes should be defined using <PdfClass> or "
                   "<ForwardPdfClass>/<SelfLoopPdfClass> pair";
  } else if (*token == "<ForwardPdfClass>") {
    ReadBasicType(is, binary, &forward_pdf_class);
    ReadToken(is, binary, token);
    if (*token != "<SelfLoopPdfClass>")
      KALDI_ERR << "Expected <SelfLoopPdfClass>, got instead " << *token;
    ReadBasicType(is, binary, &self_loop_pdf_class);
    ReadToken(is, binary, token);
  }
  entry->push_back(HmmTopology::HmmState(forward_pdf_class, self_loop_pdf_class));
  // The token after each transition is read ahead, so the loop ends holding the first token that
  // is not a transition, which must be the closing one.
  while (*token == "<Transition>") {
    int32 dst_state;
    BaseFloat trans_prob;
    ReadBasicType(is, binary, &dst_state);
    ReadBasicType(is, binary, &trans_prob);
    entry->back().transitions.push_back(std::make_pair(dst_state, trans_prob));
    ReadToken(is, binary, token);
  }
  if (*token == "<Final>")
    KALDI_ERR << "You are trying to read old-format topology with new Kaldi.";
  if (*token != "</State>") KALDI_ERR << "Expected </State>, got instead " << *token;
  // Hands the caller either the next state or the end of the entry, which is what its loop tests.
  ReadToken(is, binary, token);
}

// Reads the states of a text entry up to "</TopologyEntry>".
HmmTopology::TopologyEntry ReadTextStates(std::istream &is) {
  HmmTopology::TopologyEntry entry;
  std::string token;
  ReadToken(is, false, &token);
  while (token != "</TopologyEntry>") {
    if (token != "<State>")
      KALDI_ERR << "Expected </TopologyEntry> or <State>, got instead " << token;
    ReadTextState(is, &entry, &token);
  }
  return entry;
}

// Checks state j of an entry of num_states states, marks the states its
// transitions lead to in *has_incoming (self-loops aside) and adds its pdf
// classes to *pdf_classes.
void CheckState(const HmmTopology::HmmState &state, int32 j, int32 num_states,
                std::vector<bool> *has_incoming, std::set<int32> *pdf_classes) {
  // Both classes must be set or both absent; a state with just one of them would count as emitting
  // in some places and not in others.
  bool emitting = state.forward_pdf_class != kNoPdf;
  if (emitting != (state.self_loop_pdf_class != kNoPdf))
    KALDI_ERR << "HmmTopology::Check(), state " << j
              << " has a forward pdf class but no self-loop pdf class or vice versa.";
  if (emitting) {
    if (state.forward_pdf_class < 0 || state.self_loop_pdf_class < 0)
      KALDI_ERR << "HmmTopology::Check(), invalid pdf class in state " << j;
    pdf_classes->insert(state.forward_pdf_class);
    pdf_classes->insert(state.self_loop_pdf_class);
  }
  BaseFloat total_prob = 0.0;
  std::set<int32> destinations;
  for (const auto &transition : state.transitions) {
    int32 dst = transition.first;
    BaseFloat prob = transition.second;
    // The negated comparison also refuses a NaN probability.
    if (!(prob > 0.0)) KALDI_ERR << "HmmTopology::Check(), negative or zero transition prob.";
    if (dst < 0 || dst >= num_states)
      KALDI_ERR << "HmmTopology::Check(), invalid destination state " << dst;
    // Along with the rule that the last state emits nothing, this means the final state is entered
    // only from an emitting state.
    if (!emitting && dst == num_states - 1)
      KALDI_ERR << "HmmTopology::Check(), we do not allow any state to be nonemitting and "
                   "have a transition to the final-state.";
    if (!destinations.insert(dst).second)
      KALDI_ERR << "HmmTopology::Check(), duplicate transition found.";
    // A self-loop does not count as a way in, as a state reachable only from itself could never be
    // entered.
    if (dst != j) (*has_incoming)[dst] = true;
    total_prob += prob;
  }
  // The last state is exempt because it must have no transitions at all.
  if (j + 1 < num_states) {
    if (!(total_prob > 0.0))
      KALDI_ERR << "HmmTopology::Check(), state " << j << " has no outgoing probability.";
    // A sum that is off is only warned about, not refused: 0.5 and 0.4 add up to 0.9 and give a
    // warning, while 0.333 three times gives 0.999 and passes silently.
    if (std::abs(total_prob - 1.0) > 0.01)
      KALDI_WARN << "Total probability for state " << j << " in topology entry is " << total_prob;
  }
}

}  // namespace

void HmmTopology::ReadText(std::istream &is) {
  std::string token;
  while (true) {
    is >> token;
    if (is.fail()) KALDI_ERR << "Reading HmmTopology object, unexpected end of file.";
    if (token == "</Topology>") break;
    if (token != "<TopologyEntry>")
      KALDI_ERR << "Reading HmmTopology object, expected </Topology> or <TopologyEntry>, got "
                << token;
    ExpectToken(is, false, "<ForPhones>");
    const std::vector<int32> phones = ReadTextPhones(is);
    AddEntry(ReadTextStates(is), phones);
  }
  // Phones were collected in the order of the entries, yet Check searches the list by bisection
  // and GetPhoneToNumPdfClasses takes its last element as the largest id.
  std::sort(phones_.begin(), phones_.end());
}

// Appends the entry and points each of its phones at it. The index is taken before the push, so it
// is the position the new entry gets.
void HmmTopology::AddEntry(const TopologyEntry &entry, const std::vector<int32> &phones) {
  int32 index = static_cast<int32>(entries_.size());
  entries_.push_back(entry);
  for (int32 phone : phones) {
    // New elements are filled with -1, the mark for an unused id, which the duplicate test below
    // depends on.
    if (static_cast<int32>(phone2idx_.size()) <= phone) phone2idx_.resize(phone + 1, -1);
    // This catches a phone repeated within one entry as well as one listed under two.
    if (phone2idx_[phone] != -1)
      KALDI_ERR << "Phone " << phone << " appears in multiple topology entries.";
    phone2idx_[phone] = index;
    phones_.push_back(phone);
  }
}

// Phones and table are taken as stored, without deriving one from the other; Check later compares
// them in both directions.
void HmmTopology::ReadBinary(std::istream &is) {
  const bool binary = true;
  ReadIntegerVector(is, binary, &phones_);
  ReadIntegerVector(is, binary, &phone2idx_);
  int32 num_entries;
  ReadBasicType(is, binary, &num_entries);
  bool is_hmm = true;
  // A count of -1 marks the longer form with a separate self-loop class per state, and the real
  // count follows it. The compact form starts with the count itself.
  if (num_entries == -1) {
    is_hmm = false;
    ReadBasicType(is, binary, &num_entries);
  }
  if (num_entries < 0)
    KALDI_ERR << "Reading HmmTopology object, invalid entry count " << num_entries;
  // An entry takes at least its 5-byte state count, a state at least its
  // pdf classes and transition count, a transition 10 bytes.
  CheckCountFitsStream(is, num_entries, 5, "Reading HmmTopology object, entries");
  for (int32 i = 0; i < num_entries; i++) {
    int32 num_states;
    ReadBasicType(is, binary, &num_states);
    if (num_states < 0)
      KALDI_ERR << "Reading HmmTopology object, invalid state count " << num_states;
    // A binary int32 takes 5 bytes, a size byte and 4 of data. One pdf class and the transition
    // count make 10, and the second class of the longer form makes 15.
    CheckCountFitsStream(is, num_states, is_hmm ? 10 : 15, "Reading HmmTopology object, states");
    entries_.emplace_back();
    for (int32 j = 0; j < num_states; j++) {
      HmmState state;
      ReadBasicType(is, binary, &state.forward_pdf_class);
      if (is_hmm)
        state.self_loop_pdf_class = state.forward_pdf_class;
      else
        ReadBasicType(is, binary, &state.self_loop_pdf_class);
      int32 num_transitions;
      ReadBasicType(is, binary, &num_transitions);
      if (num_transitions < 0)
        KALDI_ERR << "Reading HmmTopology object, invalid transition count " << num_transitions;
      CheckCountFitsStream(is, num_transitions, 10, "Reading HmmTopology object, transitions");
      for (int32 k = 0; k < num_transitions; k++) {
        std::pair<int32, BaseFloat> transition;
        ReadBasicType(is, binary, &transition.first);
        ReadBasicType(is, binary, &transition.second);
        state.transitions.push_back(transition);
      }
      entries_.back().push_back(state);
    }
  }
  ExpectToken(is, binary, "</Topology>");
}

// The form follows from the contents: a single state with differing classes switches the whole
// object to the longer one.
void HmmTopology::Write(std::ostream &os, bool binary) const {
  bool is_hmm = IsHmm();
  WriteToken(os, binary, "<Topology>");
  if (!binary) {
    os << "\n";
    for (int32 i = 0; i < static_cast<int32>(entries_.size()); i++) {
      WriteToken(os, binary, "<TopologyEntry>");
      os << "\n";
      WriteToken(os, binary, "<ForPhones>");
      os << "\n";
      // The phones of an entry are recovered by scanning the table, so they come out in ascending
      // order whatever order they were read in.
      for (size_t j = 0; j < phone2idx_.size(); j++)
        if (phone2idx_[j] == i) os << j << " ";
      os << "\n";
      WriteToken(os, binary, "</ForPhones>");
      os << "\n";
      for (size_t j = 0; j < entries_[i].size(); j++) {
        const HmmState &state = entries_[i][j];
        WriteToken(os, binary, "<State>");
        WriteBasicType(os, binary, static_cast<int32>(j));
        // Nonemitting states get no pdf class token, which the text reader turns back into kNoPdf.
        if (state.forward_pdf_class != kNoPdf) {
          if (is_hmm) {
            WriteToken(os, binary, "<PdfClass>");
            WriteBasicType(os, binary, state.forward_pdf_class);
          } else {
            WriteToken(os, binary, "<ForwardPdfClass>");
            WriteBasicType(os, binary, state.forward_pdf_class);
            WriteToken(os, binary, "<SelfLoopPdfClass>");
            WriteBasicType(os, binary, state.self_loop_pdf_class);
          }
        }
        for (const auto &transition : state.transitions) {
          WriteToken(os, binary, "<Transition>");
          WriteBasicType(os, binary, transition.first);
          WriteBasicType(os, binary, transition.second);
        }
        WriteToken(os, binary, "</State>");
        os << "\n";
      }
      WriteToken(os, binary, "</TopologyEntry>");
      os << "\n";
    }
  } else {
    WriteIntegerVector(os, binary, phones_);
    WriteIntegerVector(os, binary, phone2idx_);
    // The marker goes before the count because a reader has to know the layout of the states
    // before the first of them.
    if (!is_hmm) WriteBasicType(os, binary, static_cast<int32>(-1));
    WriteBasicType(os, binary, static_cast<int32>(entries_.size()));
    for (const TopologyEntry &entry : entries_) {
      WriteBasicType(os, binary, static_cast<int32>(entry.size()));
      for (const HmmState &state : entry) {
        WriteBasicType(os, binary, state.forward_pdf_class);
        if (!is_hmm) WriteBasicType(os, binary, state.self_loop_pdf_class);
        WriteBasicType(os, binary, static_cast<int32>(state.transitions.size()));
        for (const auto &transition : state.transitions) {
          WriteBasicType(os, binary, transition.first);
          WriteBasicType(os, binary, transition.second);
        }
      }
    }
  }
  WriteToken(os, binary, "</Topology>");
  if (!binary) os << "\n";
}

// Raises an error unless the phone list and the table agree in both directions, each entry is used
// by some phone and each entry is well formed.
void HmmTopology::Check() {
  if (entries_.empty() || phones_.empty() || phone2idx_.empty())
    KALDI_ERR << "HmmTopology::Check(), empty object.";
  if (!IsSortedAndUniq(phones_)) KALDI_ERR << "HmmTopology::Check(), phones not sorted and unique.";
  std::vector<bool> is_seen(entries_.size(), false);
  for (int32 phone : phones_) {
    // The range tests run first, since the id is then used as an index into the table and the
    // table value as an index into the entries.
    if (phone <= 0 || phone >= static_cast<int32>(phone2idx_.size()) || phone2idx_[phone] < 0 ||
        phone2idx_[phone] >= static_cast<int32>(entries_.size()))
      KALDI_ERR << "HmmTopology::Check(), phone " << phone << " has no valid entry.";
    is_seen[phone2idx_[phone]] = true;
  }
  // The opposite direction: an id with an entry must be in the phone list. The bisection is valid
  // because the list was found sorted above.
  for (size_t i = 0; i < phone2idx_.size(); i++) {
    if (phone2idx_[i] != -1 &&
        !std::binary_search(phones_.begin(), phones_.end(), static_cast<int32>(i)))
      KALDI_ERR << "HmmTopology::Check(), phone " << i << " has an entry but is not listed.";
  }
  for (size_t i = 0; i < entries_.size(); i++) {
    if (!is_seen[i]) KALDI_ERR << "HmmTopology::Check(), entry " << i << " has no phones.";
    CheckEntry(entries_[i]);
  }
}

// Enforces the shape the queries assume: state 0 is the start, the last state is a nonemitting end
// without transitions, and the others lie between them.
void HmmTopology::CheckEntry(const TopologyEntry &entry) {
  int32 num_states = static_cast<int32>(entry.size());
  if (num_states <= 1)
    KALDI_ERR << "HmmTopology::Check(), cannot only have one state (i.e., must have at least one "
                 "emitting state).";
  if (!entry[num_states - 1].transitions.empty())
    KALDI_ERR << "HmmTopology::Check(), last state must have no transitions.";
  if (entry[num_states - 1].forward_pdf_class != kNoPdf)
    KALDI_ERR << "HmmTopology::Check(), last state must not be emitting.";
  std::vector<bool> has_incoming(num_states, false);
  std::set<int32> pdf_classes;
  for (int32 j = 0; j < num_states; j++)
    CheckState(entry[j], j, num_states, &has_incoming, &pdf_classes);
  // State 0 is left out because it is where a path starts and needs no way in.
  for (int32 j = 1; j < num_states; j++)
    if (!has_incoming[j])
      KALDI_ERR << "HmmTopology::Check(), state " << j << " has no input transitions.";
  // A set is walked in ascending order without repeats, so the classes must match a running
  // counter. Classes 0, 1 and 2 pass, while 0 and 2 fail when the counter is at 1.
  int32 expected = 0;
  for (int32 pdf_class : pdf_classes) {
    if (pdf_class != expected)
      KALDI_ERR << "HmmTopology::Check(), pdf classes are not numbered 0 ... n-1.";
    expected++;
  }
}

// Nonemitting states do not disturb the result, as both of their classes are kNoPdf and therefore
// equal.
bool HmmTopology::IsHmm() const {
  for (const TopologyEntry &entry : entries_)
    for (const HmmState &state : entry)
      if (state.forward_pdf_class != state.self_loop_pdf_class) return false;
  return true;
}

// The reference points into this object, so it is valid only until the topology is read again or
// destroyed.
const HmmTopology::TopologyEntry &HmmTopology::TopologyForPhone(int32 phone) const {
  if (phone < 0 || phone >= static_cast<int32>(phone2idx_.size()) || phone2idx_[phone] == -1)
    KALDI_ERR << "TopologyForPhone(), phone " << phone << " not covered.";
  return entries_[phone2idx_[phone]];
}

// Takes the largest class of either kind plus one, which equals the number of distinct classes
// because Check requires numbering without gaps.
int32 HmmTopology::NumPdfClasses(int32 phone) const {
  const TopologyEntry &entry = TopologyForPhone(phone);
  int32 max_pdf_class = 0;
  for (const HmmState &state : entry) {
    max_pdf_class = std::max(max_pdf_class, state.forward_pdf_class);
    max_pdf_class = std::max(max_pdf_class, state.self_loop_pdf_class);
  }
  return max_pdf_class + 1;
}

void HmmTopology::GetPhoneToNumPdfClasses(std::vector<int32> *phone2num_pdf_classes) const {
  KALDI_ASSERT(!phones_.empty());
  phone2num_pdf_classes->clear();
  // Sized by the last phone, the largest in the sorted list, so that the result is indexed by
  // phone id. Ids without an entry keep -1: phones 1 and 3 give four elements with -1 at 0 and 2.
  phone2num_pdf_classes->resize(phones_.back() + 1, -1);
  for (int32 phone : phones_) (*phone2num_pdf_classes)[phone] = NumPdfClasses(phone);
}

int32 HmmTopology::MinLength(int32 phone) const {
  const TopologyEntry &entry = TopologyForPhone(phone);
  // Shortest path in emitted frames to the final state (Bellman-Ford; the
  // entries are tiny).
  std::vector<int32> min_length(entry.size(), std::numeric_limits<int32>::max());
  // Each length includes the frame of the state itself, so an emitting start state already costs
  // 1.
  min_length[0] = (entry[0].forward_pdf_class == kNoPdf ? 0 : 1);
  bool changed = true;
  while (changed) {
    changed = false;
    for (size_t s = 0; s < entry.size(); s++) {
      // States not reached yet are passed over; adding a frame to the maximum value would
      // overflow.
      if (min_length[s] == std::numeric_limits<int32>::max()) continue;
      for (const auto &transition : entry[s].transitions) {
        int32 next = transition.first;
        // Three emitting states in a row before the final one get lengths 1, 2 and 3, and the
        // final state adds nothing, so the result is 3. An extra transition from state 0 to state
        // 2 lowers state 2 to 2 and the result to 2.
        int32 length = min_length[s] + (entry[next].forward_pdf_class == kNoPdf ? 0 : 1);
        // Only a strict improvement counts as a change. Self-loops and cycles never shorten a
        // path, so the passes come to an end.
        if (length < min_length[next]) {
          min_length[next] = length;
          changed = true;
        }
      }
    }
  }
  return min_length.back();
}

}  // namespace kaldi
