/*
 * Bundles a network with the left and right context it needs and optional priors over its pdfs.
 * SetNnet and Read both call SetContext after replacing nnet_, because the two context members are
 * derived from the network and would otherwise be stale. Write emits the fields in the order in
 * which Read expects them.
 */
#include "nnet3/am-nnet-simple.h"

#include "nnet3/nnet-utils.h"

namespace kaldi {
namespace nnet3 {

AmNnetSimple::AmNnetSimple(const Nnet &nnet) { SetNnet(nnet); }

void AmNnetSimple::SetNnet(const Nnet &nnet) {
  nnet_ = nnet;
  SetContext();
}

void AmNnetSimple::SetContext() {
  if (!IsSimpleNnet(nnet_))
    KALDI_ERR << "The acoustic model's network is not a simple network (it needs an output "
                 "'output', an input 'input' and at most an input 'ivector' besides)";
  ComputeSimpleNnetContext(nnet_, &left_context_, &right_context_);
}

void AmNnetSimple::Read(std::istream &is, bool binary) {
  nnet_.Read(is, binary);
  // The stored contexts are read just to advance the stream, since SetContext computes them afresh
  // from the network.
  int32 stored_left, stored_right;
  ExpectToken(is, binary, "<LeftContext>");
  ReadBasicType(is, binary, &stored_left);
  ExpectToken(is, binary, "<RightContext>");
  ReadBasicType(is, binary, &stored_right);
  ExpectToken(is, binary, "<Priors>");
  priors_.Read(is, binary);
  SetContext();
  // An empty vector stands for no priors and is accepted whatever the number of pdfs, as in
  // SetPriors.
  if (priors_.Dim() != 0 && priors_.Dim() != NumPdfs())
    KALDI_ERR << "Priors of dimension " << priors_.Dim() << " for " << NumPdfs() << " pdfs";
}

void AmNnetSimple::Write(std::ostream &os, bool binary) const {
  nnet_.Write(os, binary);
  WriteToken(os, binary, "<LeftContext>");
  WriteBasicType(os, binary, left_context_);
  WriteToken(os, binary, "<RightContext>");
  WriteBasicType(os, binary, right_context_);
  WriteToken(os, binary, "<Priors>");
  priors_.Write(os, binary);
}

void AmNnetSimple::SetPriors(const Vector<BaseFloat> &priors) {
  KALDI_ASSERT(priors.Dim() == 0 || priors.Dim() == NumPdfs());
  priors_ = priors;
}

}  // namespace nnet3
}  // namespace kaldi
