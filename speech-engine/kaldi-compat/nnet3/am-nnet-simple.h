// The acoustic model's network part: a simple network, its context and the
// (possibly empty) pdf priors.
#ifndef KALDI_NNET3_AM_NNET_SIMPLE_H_
#define KALDI_NNET3_AM_NNET_SIMPLE_H_

#include "matrix/kaldi-vector.h"
#include "nnet3/nnet-nnet.h"

namespace kaldi {
namespace nnet3 {

class AmNnetSimple {
 public:
  AmNnetSimple() = default;
  explicit AmNnetSimple(const Nnet &nnet);

  // Reads the network, <LeftContext>, <RightContext> and <Priors>. The
  // stored context is ignored and recomputed; raises an error when the
  // network is not simple.
  void Read(std::istream &is, bool binary);
  void Write(std::ostream &os, bool binary) const;

  const Nnet &GetNnet() const { return nnet_; }
  Nnet &GetNnet() { return nnet_; }
  // Replaces the network and recomputes the context.
  void SetNnet(const Nnet &nnet);

  int32 LeftContext() const { return left_context_; }
  int32 RightContext() const { return right_context_; }
  int32 NumPdfs() const { return nnet_.OutputDim("output"); }
  const Vector<BaseFloat> &Priors() const { return priors_; }
  // REQUIRES: priors.Dim() is 0 or NumPdfs().
  void SetPriors(const Vector<BaseFloat> &priors);

 private:
  void SetContext();

  Nnet nnet_;
  int32 left_context_ = 0;
  int32 right_context_ = 0;
  Vector<BaseFloat> priors_;
};

}  // namespace nnet3
}  // namespace kaldi

#endif  // KALDI_NNET3_AM_NNET_SIMPLE_H_
