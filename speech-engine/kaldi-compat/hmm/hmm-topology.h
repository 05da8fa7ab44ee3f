// The HMM topology of each phone: a list of states, each with the pdf class
// of its forward transitions and of its self-loop (the same class in
// ordinary HMMs, different ones in chain models) and its transitions. The
// last state of an entry is final and non-emitting.
#ifndef KALDI_HMM_HMM_TOPOLOGY_H_
#define KALDI_HMM_HMM_TOPOLOGY_H_

#include <istream>
#include <ostream>
#include <utility>
#include <vector>

#include "base/kaldi-common.h"

namespace kaldi {

// The pdf class of a non-emitting state.
static const int32 kNoPdf = -1;

class HmmTopology {
 public:
  struct HmmState {
    int32 forward_pdf_class;
    int32 self_loop_pdf_class;
    // (destination state, probability) pairs.
    std::vector<std::pair<int32, BaseFloat> > transitions;

    explicit HmmState(int32 pdf_class = kNoPdf)
        : forward_pdf_class(pdf_class), self_loop_pdf_class(pdf_class) {}
    HmmState(int32 forward_pdf_class, int32 self_loop_pdf_class)
        : forward_pdf_class(forward_pdf_class), self_loop_pdf_class(self_loop_pdf_class) {}
    bool operator==(const HmmState &other) const {
      return forward_pdf_class == other.forward_pdf_class &&
             self_loop_pdf_class == other.self_loop_pdf_class && transitions == other.transitions;
    }
  };

  typedef std::vector<HmmState> TopologyEntry;

  HmmTopology() {}

  // Reads the "<Topology>" object in either mode and checks it.
  void Read(std::istream &is, bool binary);
  void Write(std::ostream &os, bool binary) const;

  // Raises an error if the topology is not valid.
  void Check();

  // True if every state's forward and self-loop pdf classes agree.
  bool IsHmm() const;

  // The entry of a phone; raises an error for a phone not covered.
  const TopologyEntry &TopologyForPhone(int32 phone) const;

  // Number of pdf classes of the phone's entry (1 + the largest class).
  int32 NumPdfClasses(int32 phone) const;

  // The covered phones, ascending.
  const std::vector<int32> &GetPhones() const { return phones_; }

  // Entry i of the result is NumPdfClasses(i) for covered phones.
  void GetPhoneToNumPdfClasses(std::vector<int32> *phone2num_pdf_classes) const;

  // The smallest number of frames a path through the phone's entry emits.
  int32 MinLength(int32 phone) const;

  bool operator==(const HmmTopology &other) const {
    return phones_ == other.phones_ && phone2idx_ == other.phone2idx_ && entries_ == other.entries_;
  }

 private:
  void ReadText(std::istream &is);
  void ReadBinary(std::istream &is);
  // Appends the entry and makes it the entry of each phone (phones_ is left
  // unsorted); a phone that already has an entry raises an error.
  void AddEntry(const TopologyEntry &entry, const std::vector<int32> &phones);
  // Raises an error unless the entry is well formed: two states or more,
  // the last without transitions or pdf class, pdf classes numbered 0 ...
  // n-1, transitions of positive probability to distinct existing states,
  // and every state but the first entered from another.
  void CheckEntry(const TopologyEntry &entry);

  std::vector<int32> phones_;     // covered phones, ascending
  std::vector<int32> phone2idx_;  // phone id -> entry index, -1 if not covered
  std::vector<TopologyEntry> entries_;
};

}  // namespace kaldi

#endif  // KALDI_HMM_HMM_TOPOLOGY_H_
