// A network: named nodes (inputs, components applied to descriptors,
// column ranges, outputs) described by configuration lines, plus the
// components they use.
#ifndef KALDI_NNET3_NNET_NNET_H_
#define KALDI_NNET3_NNET_NNET_H_

#include <istream>
#include <ostream>
#include <string>
#include <vector>

#include "base/kaldi-common.h"
#include "nnet3/nnet-component-itf.h"
#include "nnet3/nnet-descriptor.h"

namespace kaldi {
namespace nnet3 {

enum NodeType { kInput, kComponent, kDimRange, kOutput };

struct NetworkNode {
  NodeType node_type = kInput;
  std::string name;
  int32 dim = 0;                     // input and dim-range nodes
  int32 component_index = -1;        // component nodes
  Descriptor descriptor;             // component and output nodes
  int32 source_node = -1;            // dim-range nodes
  int32 dim_offset = 0;              // dim-range nodes
  std::string objective = "linear";  // output nodes
};

class Nnet {
 public:
  Nnet() = default;
  Nnet(const Nnet &other);
  Nnet &operator=(const Nnet &other);
  ~Nnet();

  // Reads "<Nnet3>", the configuration lines, the components and
  // "</Nnet3>"; raises an error naming what is wrong.
  void Read(std::istream &is, bool binary);
  void Write(std::ostream &os, bool binary) const;

  // Adds the nodes of the configuration lines, or replaces the definitions
  // of nodes that already exist under the same name. Components must exist.
  void ReadConfig(const std::vector<std::string> &lines);
  // One line per node, in node order, as network files hold them.
  void GetConfigLines(std::vector<std::string> *lines) const;
  std::string ConfigLine(int32 node) const;

  int32 NumNodes() const { return static_cast<int32>(nodes_.size()); }
  int32 NumComponents() const { return static_cast<int32>(components_.size()); }
  const NetworkNode &GetNode(int32 node) const { return nodes_.at(node); }
  NetworkNode &GetNode(int32 node) { return nodes_.at(node); }
  const std::string &GetNodeName(int32 node) const { return nodes_.at(node).name; }
  const std::vector<std::string> &GetNodeNames() const { return node_names_; }
  const Component *GetComponent(int32 c) const { return components_.at(c); }
  Component *GetComponent(int32 c) { return components_.at(c); }
  const std::string &GetComponentName(int32 c) const { return component_names_.at(c); }
  // -1 when absent.
  int32 GetNodeIndex(const std::string &name) const;
  int32 GetComponentIndex(const std::string &name) const;

  bool IsInputNode(int32 node) const { return nodes_.at(node).node_type == kInput; }
  bool IsOutputNode(int32 node) const { return nodes_.at(node).node_type == kOutput; }
  bool IsComponentNode(int32 node) const { return nodes_.at(node).node_type == kComponent; }
  bool IsDimRangeNode(int32 node) const { return nodes_.at(node).node_type == kDimRange; }

  // Output dimension of every node.
  std::vector<int32> NodeDims() const;
  // Dimension of the named input or output node, or -1 when there is none.
  int32 InputDim(const std::string &name) const;
  int32 OutputDim(const std::string &name) const;
  // Least common multiple of the descriptors' moduli (1 for most models).
  int32 Modulus() const;

  // Adds a component (taking ownership) and returns its index.
  int32 AddComponent(const std::string &name, Component *component);
  // Replaces component c, taking ownership of the new one.
  void SetComponent(int32 c, Component *component);
  // Removes nodes that no output depends on, then components no node uses.
  void RemoveOrphanNodes();
  void RemoveOrphanComponents();

  // Checks names and that each descriptor's dimension matches what reads
  // it; raises an error naming the node otherwise.
  void Check() const;

 private:
  void Clear();
  void RebuildNodeNames();
  // Removes the nodes with keep[i] false, renumbering references.
  void KeepNodes(const std::vector<bool> &keep);

  std::vector<NetworkNode> nodes_;
  std::vector<std::string> node_names_;  // nodes_[i].name, for descriptors
  std::vector<Component *> components_;  // owned
  std::vector<std::string> component_names_;
};

}  // namespace nnet3
}  // namespace kaldi

#endif  // KALDI_NNET3_NNET_NNET_H_
