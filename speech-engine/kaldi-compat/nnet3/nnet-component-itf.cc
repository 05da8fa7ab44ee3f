/*
 * Creates a component from the type token at the head of its serialized form. ReadNew strips the
 * angle brackets, has NewComponentOfType build an empty object of that name, and lets the object's
 * own Read consume the rest through the closing token. Both functions return a raw pointer that
 * the caller owns.
 */
#include "nnet3/nnet-component-itf.h"

#include <memory>

#include "nnet3/nnet-convolutional-component.h"
#include "nnet3/nnet-general-component.h"
#include "nnet3/nnet-normalize-component.h"
#include "nnet3/nnet-simple-component.h"

namespace kaldi {
namespace nnet3 {

// Names are matched exactly, case included. A new component class needs a line here, or ReadNew
// rejects models that use it.
Component *Component::NewComponentOfType(const std::string &type) {
  if (type == "FixedAffineComponent") return new FixedAffineComponent();
  if (type == "AffineComponent") return new AffineComponent();
  if (type == "NaturalGradientAffineComponent") return new NaturalGradientAffineComponent();
  if (type == "LinearComponent") return new LinearComponent();
  if (type == "TdnnComponent") return new TdnnComponent();
  if (type == "RectifiedLinearComponent") return new RectifiedLinearComponent();
  if (type == "SigmoidComponent") return new SigmoidComponent();
  if (type == "TanhComponent") return new TanhComponent();
  if (type == "SoftmaxComponent") return new SoftmaxComponent();
  if (type == "LogSoftmaxComponent") return new LogSoftmaxComponent();
  if (type == "BatchNormComponent") return new BatchNormComponent();
  if (type == "NormalizeComponent") return new NormalizeComponent();
  if (type == "GeneralDropoutComponent") return new GeneralDropoutComponent();
  if (type == "DropoutComponent") return new DropoutComponent();
  if (type == "DropoutMaskComponent") return new DropoutMaskComponent();
  if (type == "NoOpComponent") return new NoOpComponent();
  if (type == "ScaleAndOffsetComponent") return new ScaleAndOffsetComponent();
  if (type == "ElementwiseProductComponent") return new ElementwiseProductComponent();
  if (type == "SumBlockComponent") return new SumBlockComponent();
  if (type == "PermuteComponent") return new PermuteComponent();
  if (type == "BackpropTruncationComponent") return new BackpropTruncationComponent();
  if (type == "TimeHeightConvolutionComponent") return new TimeHeightConvolutionComponent();
  if (type == "LstmNonlinearityComponent") return new LstmNonlinearityComponent();
  if (type == "PnormComponent") return new PnormComponent();
  if (type == "FixedScaleComponent") return new FixedScaleComponent();
  if (type == "FixedBiasComponent") return new FixedBiasComponent();
  if (type == "NaturalGradientPerElementScaleComponent")
    return new NaturalGradientPerElementScaleComponent();
  if (type == "SpecAugmentTimeMaskComponent") return new SpecAugmentTimeMaskComponent();
  return nullptr;
}

Component *Component::ReadNew(std::istream &is, bool binary) {
  std::string token;
  ReadToken(is, binary, &token);
  // The size test comes first because front() and back() are undefined on an empty string; it also
  // refuses "<>". A closing token such as "</NoOpComponent>" gets past this check, but its name
  // "/NoOpComponent" is then unknown to the factory.
  if (token.size() < 3 || token.front() != '<' || token.back() != '>')
    KALDI_ERR << "Expected a component type token, got '" << token << "'";
  const std::string type = token.substr(1, token.size() - 2);
  // Held by a unique_ptr so that the object is freed if Read throws; ownership passes to the
  // caller only after a complete read.
  std::unique_ptr<Component> component(NewComponentOfType(type));
  if (!component) KALDI_ERR << "Unknown component type " << type;
  component->Read(is, binary);
  return component.release();
}

}  // namespace nnet3
}  // namespace kaldi
