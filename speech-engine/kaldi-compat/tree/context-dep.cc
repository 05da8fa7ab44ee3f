/*
 * Packs a phone window and a pdf class into an event, looks it up in the event map, and reads and
 * writes the tree with its width and central position. Read parses an ordinary node tree first and
 * keeps only the compact form built from it. Compute, Write and Copy need a map, so a
 * default-constructed object has to be read into before they are called.
 */
#include "tree/context-dep.h"

#include <string>

#include "tree/compact-event-map.h"

namespace kaldi {

bool ContextDependency::Compute(const std::vector<int32> &phoneseq, int32 pdf_class,
                                int32 *pdf_id) const {
  KALDI_ASSERT(static_cast<int32>(phoneseq.size()) == N_);
  KALDI_ASSERT(pdf_id != nullptr);
  EventType event_vec;
  event_vec.reserve(N_ + 1);
  // kPdfClass is -1, so putting it first keeps the keys in ascending order, which Kaldi's event
  // lookup requires. The window {0, 1} with class 0 becomes (-1, 0), (0, 0), (1, 1).
  event_vec.push_back(std::make_pair(kPdfClass, static_cast<EventValueType>(pdf_class)));
  for (int32 i = 0; i < N_; i++) {
    KALDI_ASSERT(phoneseq[i] >= 0);
    event_vec.push_back(
        std::make_pair(static_cast<EventKeyType>(i), static_cast<EventValueType>(phoneseq[i])));
  }
  return to_pdf_->Map(event_vec, pdf_id);
}

void ContextDependency::Read(std::istream &is, bool binary) {
  // Dropped first, so a read that fails leaves no old map beside a new width.
  to_pdf_.reset();
  ExpectToken(is, binary, "ContextDependency");
  ReadBasicType(is, binary, &N_);
  ReadBasicType(is, binary, &P_);
  if (N_ <= 0 || P_ < 0 || P_ >= N_)
    KALDI_ERR << "Invalid context width " << N_ << " and central position " << P_
              << " reading context-dependency object.";
  std::string token;
  ReadToken(is, binary, &token);
  // The map is parsed only to move the stream on to the next token.
  if (token == "ToLength") {
    // An old per-phone length map, no longer used.
    std::unique_ptr<EventMap> to_length(EventMap::Read(is, binary));
    ReadToken(is, binary, &token);
  }
  if (token != "ToPdf")
    KALDI_ERR << "Got unexpected token " << token << " reading context-dependency object.";
  std::unique_ptr<EventMap> to_pdf(EventMap::Read(is, binary));
  if (to_pdf == nullptr) KALDI_ERR << "Empty pdf map reading context-dependency object.";
  ExpectToken(is, binary, "EndContextDependency");
  // Held compact: the node objects of a large tree take several times its
  // file size.
  to_pdf_ = std::make_unique<CompactEventMap>(*to_pdf);
}

void ContextDependency::Write(std::ostream &os, bool binary) const {
  WriteToken(os, binary, "ContextDependency");
  WriteBasicType(os, binary, N_);
  WriteBasicType(os, binary, P_);
  WriteToken(os, binary, "ToPdf");
  EventMap::Write(os, binary, to_pdf_.get());
  WriteToken(os, binary, "EndContextDependency");
}

}  // namespace kaldi
