// The interface every network component implements, and the factory that
// reads a component of any supported type.
#ifndef KALDI_NNET3_NNET_COMPONENT_ITF_H_
#define KALDI_NNET3_NNET_COMPONENT_ITF_H_

#include <istream>
#include <ostream>
#include <string>
#include <vector>

#include "base/kaldi-common.h"
#include "matrix/kaldi-matrix.h"

namespace kaldi {
namespace nnet3 {

class Component {
 public:
  virtual ~Component() = default;

  // The type name as written in files, e.g. "AffineComponent".
  virtual std::string Type() const = 0;
  // Dimension of the input at one time index, and of the output.
  virtual int32 InputDim() const = 0;
  virtual int32 OutputDim() const = 0;

  // Reads the body that follows the opening token "<Type>", through the
  // closing token "</Type>".
  virtual void Read(std::istream &is, bool binary) = 0;
  // Writes the opening token, the body and the closing token.
  virtual void Write(std::ostream &os, bool binary) const = 0;
  virtual Component *Copy() const = 0;

  // For output time t, the component reads its input at t + o for each
  // offset o listed here; Propagate's input rows hold those inputs side by
  // side, in this order (InputDim() columns each).
  virtual std::vector<int32> InputTimeOffsets() const { return {0}; }
  // Whether the input at offset position i must exist. A missing input at a
  // non-required offset is given to Propagate as zeros.
  virtual bool IsRequiredOffset(size_t i) const {
    (void)i;
    return true;
  }
  // Whether Propagate is implemented; components of recurrent networks are
  // read and written but not computed.
  virtual bool SupportsInference() const { return true; }
  // Whether Propagate would copy its input unchanged, so that a computation
  // may use the input in place of the output.
  virtual bool PassesInputThrough() const { return false; }
  // Whether each output value depends only on the input value in the same
  // place, so that Propagate may be given one matrix as input and output.
  virtual bool PropagatesInPlace() const { return false; }
  // Whether every output row comes out bit for bit the same whatever other
  // rows Propagate is given with it.
  virtual bool PropagatesRowsAlike() const { return true; }

  // Computes out (rows x OutputDim()) from in (rows x InputDim() times the
  // number of offsets), one row per output time.
  // REQUIRES: SupportsInference(); out has the right size.
  virtual void Propagate(const MatrixBase<BaseFloat> &in, MatrixBase<BaseFloat> *out) const;
  // Propagate with the input in parts, one per time offset: parts[i] holds
  // the InputDim() columns of offset position i. By default the parts are
  // joined and given to Propagate.
  // REQUIRES: as for Propagate, one part per offset.
  virtual void PropagateParts(const std::vector<const MatrixBase<BaseFloat> *> &parts,
                              MatrixBase<BaseFloat> *out) const;

  // Reads "<Type>" and the body; raises an error for an unknown type.
  static Component *ReadNew(std::istream &is, bool binary);
  // A default-constructed component of the type, or nullptr if unknown.
  static Component *NewComponentOfType(const std::string &type);
};

// Implemented by components whose training behaviour is random (dropout
// and the like); in test mode they are deterministic.
class RandomComponent {
 public:
  virtual ~RandomComponent() = default;
  virtual void SetTestMode(bool test_mode) = 0;
};

}  // namespace nnet3
}  // namespace kaldi

#endif  // KALDI_NNET3_NNET_COMPONENT_ITF_H_
