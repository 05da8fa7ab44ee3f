// The context tree: maps a window of N phones (the central one at position
// P) and a pdf class to a pdf id through an EventMap whose keys are the
// window positions 0 ... N-1 and kPdfClass.
#ifndef KALDI_TREE_CONTEXT_DEP_H_
#define KALDI_TREE_CONTEXT_DEP_H_

#include <istream>
#include <memory>
#include <ostream>
#include <vector>

#include "base/kaldi-common.h"
#include "tree/event-map.h"

namespace kaldi {

// The event key of the pdf class.
static const EventKeyType kPdfClass = -1;

class ContextDependencyInterface {
 public:
  virtual int ContextWidth() const = 0;
  virtual int CentralPosition() const = 0;
  // The pdf of a pdf class in a phone window (phones >= 0, 0 meaning no
  // phone); false if the tree has no answer.
  virtual bool Compute(const std::vector<int32> &phoneseq, int32 pdf_class,
                       int32 *pdf_id) const = 0;
  virtual int32 NumPdfs() const = 0;
  virtual ContextDependencyInterface *Copy() const = 0;
  virtual ~ContextDependencyInterface() {}
};

class ContextDependency : public ContextDependencyInterface {
 public:
  ContextDependency() : N_(0), P_(0) {}
  // Takes ownership of to_pdf.
  ContextDependency(int32 N, int32 P, EventMap *to_pdf) : N_(N), P_(P), to_pdf_(to_pdf) {}

  int ContextWidth() const override { return N_; }
  int CentralPosition() const override { return P_; }
  bool Compute(const std::vector<int32> &phoneseq, int32 pdf_class, int32 *pdf_id) const override;
  int32 NumPdfs() const override { return to_pdf_->MaxResult() + 1; }
  ContextDependencyInterface *Copy() const override {
    return new ContextDependency(N_, P_, to_pdf_->Copy());
  }
  const EventMap &ToPdfMap() const { return *to_pdf_; }

  // Reads "ContextDependency", holding the map as a CompactEventMap; raises
  // an error on a malformed tree.
  void Read(std::istream &is, bool binary);
  void Write(std::ostream &os, bool binary) const;

 private:
  int32 N_;
  int32 P_;
  std::unique_ptr<EventMap> to_pdf_;
  KALDI_DISALLOW_COPY_AND_ASSIGN(ContextDependency);
};

}  // namespace kaldi

#endif  // KALDI_TREE_CONTEXT_DEP_H_
