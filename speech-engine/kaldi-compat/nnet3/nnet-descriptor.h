// Descriptors: the expressions that say which node outputs, at which times,
// feed a component or an output. An index is (t, x); n is always 0 here.
#ifndef KALDI_NNET3_NNET_DESCRIPTOR_H_
#define KALDI_NNET3_NNET_DESCRIPTOR_H_

#include <string>
#include <utility>
#include <vector>

#include "base/kaldi-common.h"

namespace kaldi {
namespace nnet3 {

// One (t, x) index of a node output.
struct Index {
  int32 t = 0;
  int32 x = 0;
  Index() = default;
  Index(int32 t_in, int32 x_in) : t(t_in), x(x_in) {}
  bool operator==(const Index &o) const { return t == o.t && x == o.x; }
};

// What a descriptor needs from whoever evaluates it.
class DescriptorContext {
 public:
  virtual ~DescriptorContext() = default;
  // Whether the node's output at the index can be (or has been) computed.
  virtual bool IsComputable(int32 node_index, const Index &index) = 0;
  // The node's output row at the index; only called for computable indexes.
  virtual const BaseFloat *Row(int32 node_index, const Index &index) = 0;
};

// An expression tree as written in configuration lines:
//   NODE | Append(e, ...) | Sum(e, ...) | Failover(a, b) | IfDefined(e)
//   | Offset(e, T [, X]) | Switch(e, ...) | Round(e, M)
//   | ReplaceIndex(e, t|x, V) | Scale(S, e) | Const(C, D)
class Descriptor {
 public:
  enum Type {
    kNode,
    kAppend,
    kSum,
    kFailover,
    kIfDefined,
    kOffset,
    kSwitch,
    kRound,
    kReplaceIndex,
    kScale,
    kConst
  };

  // Parses `text`, resolving node names against `node_names` (an index into
  // that list is stored). Returns false with the reason in *error.
  bool Parse(const std::vector<std::string> &node_names, const std::string &text,
             std::string *error);

  // The text as network files print it, e.g. "Offset(input, -1)".
  std::string Text(const std::vector<std::string> &node_names) const;

  // Output dimension, given each node's output dimension; raises an error
  // when a Sum or Failover joins different dimensions.
  int32 Dim(const std::vector<int32> &node_dims) const;

  // Least common multiple of the Round moduli and Switch argument counts.
  int32 Modulus() const;

  // Appends every node index the expression mentions (with repeats); an
  // empty (default) descriptor mentions none.
  void GetNodeDependencies(std::vector<int32> *node_indexes) const;

  bool IsComputable(const Index &index, DescriptorContext *context) const;
  // The (node, index) pairs whose values the result at `index` uses.
  void GetDependencies(const Index &index, DescriptorContext *context,
                       std::vector<std::pair<int32, Index> > *deps) const;
  // out[0..Dim) += alpha * value at `index`.
  void AddTo(const Index &index, BaseFloat alpha, DescriptorContext *context,
             const std::vector<int32> &node_dims, BaseFloat *out) const;
  // Sets out[0..Dim) to what AddTo would make of zeros there, bit for bit
  // (a zero's sign included), without reading out.
  void WriteTo(const Index &index, BaseFloat alpha, DescriptorContext *context,
               const std::vector<int32> &node_dims, BaseFloat *out) const;

  Type type() const { return type_; }
  int32 node_index() const { return node_index_; }
  int32 t_offset() const { return t_offset_; }
  int32 x_offset() const { return x_offset_; }
  const std::vector<Descriptor> &parts() const { return parts_; }
  std::vector<Descriptor> *mutable_parts() { return &parts_; }

  static Descriptor MakeNode(int32 node_index);
  static Descriptor MakeOffset(Descriptor inner, int32 t_offset, int32 x_offset);
  static Descriptor MakeAppend(std::vector<Descriptor> parts);
  // Renumbers node references: node i becomes new_index[i].
  void RenumberNodes(const std::vector<int32> &new_index);

 private:
  // AddTo, or WriteTo when `overwrite`.
  void Evaluate(const Index &index, BaseFloat alpha, DescriptorContext *context,
                const std::vector<int32> &node_dims, bool overwrite, BaseFloat *out) const;

  // The tokens of one Parse call, the position in them and the error text.
  struct ParseCursor;

  // Parses one expression at the cursor into this fresh descriptor; false
  // with the reason in the cursor's error.
  bool ParseExpression(ParseCursor *in);
  // Makes this the node called `name`.
  bool ParseNodeName(const std::string &name, ParseCursor *in);
  // Parses one argument expression into a new last part.
  bool ParseArgument(ParseCursor *in);
  // Comma-separated arguments of form `name` and its ")": min_args to
  // max_args of them.
  bool ParseArgumentList(const std::string &name, size_t min_args, size_t max_args,
                         ParseCursor *in);
  // The forms that do more than read a list of arguments, each from after
  // its "(" to its ")".
  bool ParseAppend(ParseCursor *in);
  bool ParseSum(ParseCursor *in);
  bool ParseOffset(ParseCursor *in);
  bool ParseRound(ParseCursor *in);
  bool ParseReplaceIndex(ParseCursor *in);
  bool ParseScale(ParseCursor *in);
  bool ParseConst(ParseCursor *in);
  // The index that a transforming form (Offset, Round, ReplaceIndex) hands
  // to its argument; for Switch, which argument is chosen.
  Index Inner(const Index &index) const;
  const Descriptor &SwitchChoice(const Index &index) const;

  Type type_ = kNode;
  int32 node_index_ = -1;  // kNode
  std::vector<Descriptor> parts_;
  int32 t_offset_ = 0;       // kOffset
  int32 x_offset_ = 0;       // kOffset
  int32 modulus_ = 1;        // kRound
  bool replace_t_ = true;    // kReplaceIndex: t (true) or x (false)
  int32 replace_value_ = 0;  // kReplaceIndex
  BaseFloat value_ = 0.0;    // kScale: scale; kConst: constant
  int32 const_dim_ = 0;      // kConst
};

}  // namespace nnet3
}  // namespace kaldi

#endif  // KALDI_NNET3_NNET_DESCRIPTOR_H_
