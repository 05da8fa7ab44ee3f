// CollapseModel: merging affine components with what feeds them.
#include <memory>

#include "nnet3/nnet-simple-component.h"
#include "nnet3/nnet-utils.h"

namespace kaldi {
namespace nnet3 {

namespace {

// The descriptor `d` evaluated k frames later, normalized the way network
// files print it: Appends distributed outward, offsets merged, and offsets
// pushed inside Sum, Failover and IfDefined.
Descriptor Shifted(const Descriptor &d, int32 k) {
  if (k == 0) return d;
  switch (d.type()) {
    case Descriptor::kAppend:
    case Descriptor::kSum:
    case Descriptor::kFailover:
    case Descriptor::kIfDefined: {
      Descriptor result = d;
      for (Descriptor &part : *result.mutable_parts()) part = Shifted(part, k);
      return result;
    }
    default: return Descriptor::MakeOffset(d, k, 0);
  }
}

// If every Append part of `d` is N1 or Offset(N1, k) for one component
// node N1, returns N1 and the offset of each part; otherwise -1.
int32 SingleSourceNode(const Nnet &nnet, const Descriptor &d, std::vector<int32> *part_offsets) {
  std::vector<const Descriptor *> parts;
  if (d.type() == Descriptor::kAppend) {
    for (const Descriptor &part : d.parts()) parts.push_back(&part);
  } else {
    parts.push_back(&d);
  }
  int32 source = -1;
  part_offsets->clear();
  for (const Descriptor *part : parts) {
    int32 offset = 0;
    const Descriptor *node = part;
    if (part->type() == Descriptor::kOffset) {
      offset = part->t_offset();
      node = &part->parts()[0];
      if (part->x_offset() != 0) return -1;  // not a plain time shift
    }
    if (node->type() != Descriptor::kNode || !nnet.IsComponentNode(node->node_index())) return -1;
    if (source >= 0 && node->node_index() != source) return -1;
    source = node->node_index();
    part_offsets->push_back(offset);
  }
  return source;
}

bool IsAffineType(const std::string &type) {
  return type == "AffineComponent" || type == "NaturalGradientAffineComponent";
}

// W = W2 B and b = b2 + W2 beta, with B the block-diagonal repetition of W1
// and beta the repetition of b1, q times.
Component *MergeAffine(const AffineComponent &first, const AffineComponent &second) {
  const Matrix<BaseFloat> &w1 = first.LinearParams(), &w2 = second.LinearParams();
  const int32 in1 = w1.NumCols(), out1 = w1.NumRows(), out2 = w2.NumRows();
  const int32 q = w2.NumCols() / out1;
  Matrix<BaseFloat> linear(out2, q * in1);
  Vector<BaseFloat> bias(second.BiasParams());
  for (int32 j = 0; j < q; j++) {
    SubMatrix<BaseFloat> w2_block(w2, 0, out2, j * out1, out1);
    SubMatrix<BaseFloat> dest(linear, 0, out2, j * in1, in1);
    dest.AddMatMat(1.0, w2_block, kNoTrans, w1, kNoTrans, 0.0);
    for (int32 r = 0; r < out2; r++) {
      BaseFloat sum = 0;
      for (int32 c = 0; c < out1; c++) sum += w2_block(r, c) * first.BiasParams()(c);
      bias(r) += sum;
    }
  }
  return new AffineComponent(linear, bias, 0.001f);
}

// A copy of `affine` with output row r scaled by scales(r).
Component *MergeScale(const AffineComponent &affine, const Vector<BaseFloat> &scales) {
  std::unique_ptr<AffineComponent> merged(static_cast<AffineComponent *>(affine.Copy()));
  Matrix<BaseFloat> linear(affine.LinearParams());
  Vector<BaseFloat> bias(affine.BiasParams());
  for (int32 r = 0; r < linear.NumRows(); r++) {
    for (int32 c = 0; c < linear.NumCols(); c++) linear(r, c) *= scales(r);
    bias(r) *= scales(r);
  }
  merged->SetParams(linear, bias);
  return merged.release();
}

// Tries to merge the component of node n2 with the component node feeding
// it; returns true when the network changed.
bool CollapseNode(const CollapseModelConfig &config, int32 n2, Nnet *nnet) {
  NetworkNode &node2 = nnet->GetNode(n2);
  std::vector<int32> part_offsets;
  const int32 n1 = SingleSourceNode(*nnet, node2.descriptor, &part_offsets);
  if (n1 < 0 || n1 == n2) return false;
  const int32 c1 = nnet->GetNode(n1).component_index, c2 = node2.component_index;
  const Component *k1 = nnet->GetComponent(c1), *k2 = nnet->GetComponent(c2);
  const std::string t1 = k1->Type(), t2 = k2->Type();
  const bool affine_pair = config.collapse_affine &&
                           (t1 == "FixedAffineComponent" || IsAffineType(t1)) && IsAffineType(t2) &&
                           k1->InputDim() <= k1->OutputDim() &&
                           k2->InputDim() % k1->OutputDim() == 0;
  const bool scale_pair = config.collapse_scale && IsAffineType(t1) &&
                          t2 == "FixedScaleComponent" && k2->InputDim() == k1->OutputDim();
  if (!affine_pair && !scale_pair) return false;
  const std::string name = nnet->GetComponentName(c1) + "." + nnet->GetComponentName(c2);
  int32 merged = nnet->GetComponentIndex(name);
  if (merged < 0) {
    const auto &first = static_cast<const AffineComponent &>(*k1);
    Component *component =
        affine_pair ? MergeAffine(first, static_cast<const AffineComponent &>(*k2))
                    : MergeScale(first, static_cast<const FixedScaleComponent &>(*k2).Scales());
    merged = nnet->AddComponent(name, component);
  }
  // Each part N1(t + k) becomes N1's own input, k frames later.
  const Descriptor source_input = nnet->GetNode(n1).descriptor;
  std::vector<Descriptor> parts;
  parts.reserve(part_offsets.size());
  for (int32 k : part_offsets) parts.push_back(Shifted(source_input, k));
  NetworkNode &rewired = nnet->GetNode(n2);
  rewired.component_index = merged;
  rewired.descriptor = Descriptor::MakeAppend(parts);
  return true;
}

}  // namespace

void CollapseModel(const CollapseModelConfig &config, Nnet *nnet) {
  if (config.collapse_dropout || config.collapse_batchnorm)
    KALDI_ERR << "CollapseModel collapses only affine and scale components here";
  for (int32 pass = 0;; pass++) {
    if (pass >= 10) KALDI_ERR << "CollapseModel did not converge after 10 passes";
    bool changed = false;
    for (int32 n = 0; n < nnet->NumNodes(); n++)
      if (nnet->IsComponentNode(n) && CollapseNode(config, n, nnet)) changed = true;
    if (!changed) break;
  }
  nnet->RemoveOrphanNodes();
  nnet->RemoveOrphanComponents();
  nnet->Check();
}

}  // namespace nnet3
}  // namespace kaldi
