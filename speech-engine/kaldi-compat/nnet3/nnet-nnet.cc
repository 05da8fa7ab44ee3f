/*
 * Builds a network from its serialized form, writes it back, and edits it while keeping its
 * indexes consistent. Nodes refer to components and to each other by position, so each removal
 * renumbers the references that remain. Read loads the components before it hands the
 * configuration lines to ReadConfig, which looks components up by name and ends with Check. The
 * node name list mirrors the nodes and must be rebuilt whenever they change, since descriptors are
 * parsed and printed through it. Component pointers are owned here, with their names in a parallel
 * vector.
 */
#include "nnet3/nnet-nnet.h"

#include <memory>
#include <numeric>
#include <sstream>

#include "nnet3/nnet-parse.h"

namespace kaldi {
namespace nnet3 {

namespace {

// An unknown first token ends in KALDI_ERR, which throws, so no return value is needed after it.
NodeType NodeTypeOfLine(const std::string &first_token, const std::string &line) {
  if (first_token == "input-node") return kInput;
  if (first_token == "component-node") return kComponent;
  if (first_token == "dim-range-node") return kDimRange;
  if (first_token == "output-node") return kOutput;
  KALDI_ERR << "Unexpected configuration line in network: " << line;
}

}  // namespace

Nnet::Nnet(const Nnet &other)
    : nodes_(other.nodes_),
      node_names_(other.node_names_),
      component_names_(other.component_names_) {
  // Components are copied in order, so the component_index values in the copied nodes stay valid
  // for the new list.
  for (const Component *c : other.components_) components_.push_back(c->Copy());
}

Nnet &Nnet::operator=(const Nnet &other) {
  if (this != &other) {
    // The copy is finished before anything is swapped, so an exception while copying leaves this
    // network unchanged. After the swap the local object holds the old components and deletes them
    // when the block ends.
    Nnet copy(other);
    std::swap(nodes_, copy.nodes_);
    std::swap(node_names_, copy.node_names_);
    std::swap(components_, copy.components_);
    std::swap(component_names_, copy.component_names_);
  }
  return *this;
}

Nnet::~Nnet() { Clear(); }

void Nnet::Clear() {
  for (Component *c : components_) delete c;
  components_.clear();
  component_names_.clear();
  nodes_.clear();
  node_names_.clear();
}

void Nnet::Read(std::istream &is, bool binary) {
  Clear();
  ExpectToken(is, binary, "<Nnet3>");
  std::string line;
  // The configuration is line-based even in binary files, so the rest of the <Nnet3> line must be
  // empty before whole lines are read. A lone carriage return also counts as empty.
  std::getline(is, line);
  if (!is || !(line.empty() || line == "\r"))
    KALDI_ERR << "Expected a line break after <Nnet3>, got '" << line << "'";
  std::vector<std::string> config_lines;
  while (true) {
    if (!std::getline(is, line)) KALDI_ERR << "Network ends inside its configuration lines";
    // A blank line ends the configuration; reaching the end of the stream before one is an error.
    if (line.empty() || line == "\r") break;
    config_lines.push_back(line);
  }
  ExpectToken(is, binary, "<NumComponents>");
  int32 num_components;
  ReadBasicType(is, binary, &num_components);
  if (num_components < 0 || num_components >= 100000)
    KALDI_ERR << "Bad number of components " << num_components;
  for (int32 c = 0; c < num_components; c++) {
    ExpectToken(is, binary, "<ComponentName>");
    std::string name;
    ReadToken(is, binary, &name);
    Component *component = Component::ReadNew(is, binary);
    // Name and component are pushed together because both vectors are indexed by the same
    // component number.
    component_names_.push_back(name);
    components_.push_back(component);
  }
  ExpectToken(is, binary, "</Nnet3>");
  // The saved lines are parsed only now, because component-node lines need the components to be
  // present already.
  ReadConfig(config_lines);
}

void Nnet::Write(std::ostream &os, bool binary) const {
  WriteToken(os, binary, "<Nnet3>");
  // Written in binary mode too, since Read expects a line break here in both modes.
  os << '\n';
  std::vector<std::string> lines;
  GetConfigLines(&lines);
  for (const std::string &line : lines) os << line << '\n';
  // This empty line is the terminator that Read looks for after the configuration lines.
  os << '\n';
  WriteToken(os, binary, "<NumComponents>");
  WriteBasicType(os, binary, NumComponents());
  if (!binary) os << '\n';
  for (int32 c = 0; c < NumComponents(); c++) {
    WriteToken(os, binary, "<ComponentName>");
    WriteToken(os, binary, component_names_[c]);
    components_[c]->Write(os, binary);
    if (!binary) os << '\n';
  }
  WriteToken(os, binary, "</Nnet3>");
}

void Nnet::ReadConfig(const std::vector<std::string> &lines) {
  // Pass 1: register every node name, so that descriptors may refer to
  // nodes defined later.
  std::vector<nnet3::ConfigLine> parsed;
  // line_node[i] is the node defined by parsed[i]. An index is kept rather than a pointer because
  // nodes_ may reallocate while this pass adds to it.
  std::vector<int32> line_node;
  for (const std::string &text : lines) {
    nnet3::ConfigLine config;
    std::string error;
    if (!config.ParseLine(text, &error))
      KALDI_ERR << "Bad configuration line '" << text << "': " << error;
    if (config.FirstToken().empty()) continue;
    const NodeType type = NodeTypeOfLine(config.FirstToken(), text);
    // The name is taken from a copy, so the stored line goes to the second pass with none of its
    // values read.
    nnet3::ConfigLine probe = config;
    std::string name;
    if (!probe.GetValue("name", &name) || !IsValidName(name))
      KALDI_ERR << "Configuration line needs a valid name=: " << text;
    int32 node = GetNodeIndex(name);
    // A known name reuses its node, so its index and the references to it survive a redefinition.
    // The type has to stay the same.
    if (node >= 0) {
      if (nodes_[node].node_type != type)
        KALDI_ERR << "Node " << name << " is redefined with another type: " << text;
    } else {
      NetworkNode new_node;
      new_node.node_type = type;
      new_node.name = name;
      nodes_.push_back(new_node);
      node = NumNodes() - 1;
      RebuildNodeNames();
    }
    parsed.push_back(config);
    line_node.push_back(node);
  }
  // Pass 2: the node definitions themselves.
  for (size_t i = 0; i < parsed.size(); i++) {
    nnet3::ConfigLine &config = parsed[i];
    // This reference stays valid through the loop body because the second pass adds no nodes.
    NetworkNode &node = nodes_[line_node[i]];
    std::string ignored, error, text;
    // Fetched only so that name= does not show up among the unused values below.
    config.GetValue("name", &ignored);
    const std::string &line = config.WholeLine();
    switch (node.node_type) {
      case kInput:
        if (!config.GetValue("dim", &node.dim) || node.dim <= 0)
          KALDI_ERR << "input-node needs dim > 0: " << line;
        break;
      case kComponent:
        if (!config.GetValue("component", &text))
          KALDI_ERR << "component-node needs component=: " << line;
        node.component_index = GetComponentIndex(text);
        if (node.component_index < 0) KALDI_ERR << "No component named " << text << ": " << line;
        if (!config.GetValue("input", &text)) KALDI_ERR << "component-node needs input=: " << line;
        if (!node.descriptor.Parse(node_names_, text, &error))
          KALDI_ERR << "Bad descriptor in '" << line << "': " << error;
        break;
      case kOutput:
        if (!config.GetValue("input", &text)) KALDI_ERR << "output-node needs input=: " << line;
        if (!node.descriptor.Parse(node_names_, text, &error))
          KALDI_ERR << "Bad descriptor in '" << line << "': " << error;
        // Reset first, so that redefining an output without objective= gives linear and not the
        // value of the earlier definition.
        node.objective = "linear";
        if (config.GetValue("objective", &node.objective) && node.objective != "linear" &&
            node.objective != "quadratic")
          KALDI_ERR << "Unknown objective type in: " << line;
        break;
      case kDimRange:
        if (!config.GetValue("input-node", &text))
          KALDI_ERR << "dim-range-node needs input-node=: " << line;
        node.source_node = GetNodeIndex(text);
        if (node.source_node < 0) KALDI_ERR << "No node named " << text << ": " << line;
        // The range is not compared with the source's dimension here, as the source may be defined
        // by a later line; Check does that.
        if (!config.GetValue("dim-offset", &node.dim_offset) || !config.GetValue("dim", &node.dim))
          KALDI_ERR << "dim-range-node needs dim-offset= and dim=: " << line;
        break;
    }
    // Catches misspelled or misplaced keys, which would otherwise be ignored silently.
    const std::string unused = config.UnusedValues();
    if (!unused.empty()) KALDI_ERR << "Unused values '" << unused << "' in line: " << line;
  }
  // Runs only after every line is applied, because dimensions can depend on nodes defined further
  // down.
  Check();
}

// Prints with the keys that ReadConfig reads, so the result can be parsed again. References are
// stored as indexes and turned back into names here.
std::string Nnet::ConfigLine(int32 n) const {
  const NetworkNode &node = nodes_.at(n);
  std::ostringstream os;
  switch (node.node_type) {
    case kInput: os << "input-node name=" << node.name << " dim=" << node.dim; break;
    case kComponent:
      os << "component-node name=" << node.name
         << " component=" << component_names_[node.component_index]
         << " input=" << node.descriptor.Text(node_names_);
      break;
    case kOutput:
      os << "output-node name=" << node.name << " input=" << node.descriptor.Text(node_names_)
         << " objective=" << node.objective;
      break;
    case kDimRange:
      os << "dim-range-node name=" << node.name << " input-node=" << nodes_[node.source_node].name
         << " dim-offset=" << node.dim_offset << " dim=" << node.dim;
      break;
  }
  return os.str();
}

void Nnet::GetConfigLines(std::vector<std::string> *lines) const {
  lines->clear();
  for (int32 n = 0; n < NumNodes(); n++) lines->push_back(ConfigLine(n));
}

int32 Nnet::GetNodeIndex(const std::string &name) const {
  for (int32 n = 0; n < NumNodes(); n++)
    if (nodes_[n].name == name) return n;
  return -1;
}

int32 Nnet::GetComponentIndex(const std::string &name) const {
  for (int32 c = 0; c < NumComponents(); c++)
    if (component_names_[c] == name) return c;
  return -1;
}

std::vector<int32> Nnet::NodeDims() const {
  std::vector<int32> dims(nodes_.size(), 0);
  for (size_t n = 0; n < nodes_.size(); n++) {
    const NetworkNode &node = nodes_[n];
    if (node.node_type == kComponent) dims[n] = components_[node.component_index]->OutputDim();
    if (node.node_type == kInput || node.node_type == kDimRange) dims[n] = node.dim;
  }
  // Outputs wait for a second pass because their descriptors look up the dimensions of other
  // nodes, which may stand later in the list.
  for (size_t n = 0; n < nodes_.size(); n++)
    if (nodes_[n].node_type == kOutput) dims[n] = nodes_[n].descriptor.Dim(dims);
  return dims;
}

int32 Nnet::InputDim(const std::string &name) const {
  const int32 n = GetNodeIndex(name);
  // A name that exists but belongs to another kind of node also gives -1.
  return n >= 0 && IsInputNode(n) ? nodes_[n].dim : -1;
}

int32 Nnet::OutputDim(const std::string &name) const {
  const int32 n = GetNodeIndex(name);
  return n >= 0 && IsOutputNode(n) ? NodeDims()[n] : -1;
}

int32 Nnet::Modulus() const {
  int32 modulus = 1;
  for (const NetworkNode &node : nodes_)
    if (node.node_type == kComponent || node.node_type == kOutput)
      modulus = std::lcm(modulus, node.descriptor.Modulus());
  return modulus;
}

int32 Nnet::AddComponent(const std::string &name, Component *component) {
  // Names must be unique, because nodes find their component by name and the lookup returns the
  // first match.
  if (GetComponentIndex(name) >= 0) KALDI_ERR << "Component " << name << " exists already";
  components_.push_back(component);
  component_names_.push_back(name);
  return NumComponents() - 1;
}

void Nnet::SetComponent(int32 c, Component *component) {
  // The old component is deleted first, so the new one must be a different object. at() throws on
  // a bad index before anything is deleted.
  delete components_.at(c);
  components_[c] = component;
}

void Nnet::RebuildNodeNames() {
  node_names_.clear();
  for (const NetworkNode &node : nodes_) node_names_.push_back(node.name);
}

// Expects one flag per node. Keeping {true, false, true} gives new_index {0, -1, 1}. A kept node
// must not refer to a dropped one, or its reference would become -1; RemoveOrphanNodes ensures
// this by marking all dependencies of each node it keeps.
void Nnet::KeepNodes(const std::vector<bool> &keep) {
  std::vector<int32> new_index(nodes_.size(), -1);
  std::vector<NetworkNode> kept;
  for (size_t n = 0; n < nodes_.size(); n++) {
    if (keep[n]) {
      new_index[n] = static_cast<int32>(kept.size());
      kept.push_back(nodes_[n]);
    }
  }
  // Renumbering waits until new_index is complete, since a node may refer to one that comes after
  // it.
  for (NetworkNode &node : kept) {
    node.descriptor.RenumberNodes(new_index);
    if (node.node_type == kDimRange) node.source_node = new_index[node.source_node];
  }
  nodes_ = kept;
  RebuildNodeNames();
}

// Walks backwards from the outputs through descriptors and dim-range sources, marking what is
// reached. Input nodes are starting points as well, so they are kept even when nothing reads them.
void Nnet::RemoveOrphanNodes() {
  std::vector<bool> used(nodes_.size(), false);
  std::vector<int32> stack;
  for (int32 n = 0; n < NumNodes(); n++) {
    if (IsOutputNode(n) || IsInputNode(n)) {
      used[n] = true;
      stack.push_back(n);
    }
  }
  while (!stack.empty()) {
    const NetworkNode &node = nodes_[stack.back()];
    stack.pop_back();
    std::vector<int32> deps;
    node.descriptor.GetNodeDependencies(&deps);
    if (node.node_type == kDimRange) deps.push_back(node.source_node);
    for (int32 d : deps) {
      if (!used[d]) {
        // Marked when pushed, so a node enters the stack at most once and the walk ends even if
        // nodes depend on each other in a cycle.
        used[d] = true;
        stack.push_back(d);
      }
    }
  }
  KeepNodes(used);
}

// Any node still present keeps its component alive, so call RemoveOrphanNodes first to drop
// components used by orphan nodes alone.
void Nnet::RemoveOrphanComponents() {
  std::vector<int32> new_index(components_.size(), -1);
  // At first 0 only means "used"; the next loop replaces it with the real position. With
  // components 0 and 2 of three in use, new_index goes from {0, -1, 0} to {0, -1, 1}.
  for (const NetworkNode &node : nodes_)
    if (node.node_type == kComponent) new_index[node.component_index] = 0;
  std::vector<Component *> kept;
  std::vector<std::string> kept_names;
  for (size_t c = 0; c < components_.size(); c++) {
    if (new_index[c] < 0) {
      delete components_[c];
    } else {
      new_index[c] = static_cast<int32>(kept.size());
      kept.push_back(components_[c]);
      kept_names.push_back(component_names_[c]);
    }
  }
  components_ = kept;
  component_names_ = kept_names;
  for (NetworkNode &node : nodes_)
    if (node.node_type == kComponent) node.component_index = new_index[node.component_index];
}

void Nnet::Check() const {
  // Computing the dimensions already raises an error if an output's Sum or Failover joins
  // different ones.
  const std::vector<int32> dims = NodeDims();
  for (int32 n = 0; n < NumNodes(); n++) {
    const NetworkNode &node = nodes_[n];
    // A component node N owns the name N_input for its input.
    const std::string suffix = "_input";
    // The size test skips a node called just "_input", which has no owner part. A node "a_input"
    // is refused only if "a" is a component node; if "a" is an input node, the name is allowed.
    if (node.name.size() > suffix.size() &&
        node.name.compare(node.name.size() - suffix.size(), suffix.size(), suffix) == 0) {
      const int32 owner = GetNodeIndex(node.name.substr(0, node.name.size() - suffix.size()));
      if (owner >= 0 && IsComponentNode(owner))
        KALDI_ERR << "Node name " << node.name << " clashes with the input of component node "
                  << nodes_[owner].name;
    }
    if (node.node_type == kComponent || node.node_type == kOutput) {
      std::vector<int32> deps;
      node.descriptor.GetNodeDependencies(&deps);
      // Output nodes are end points: no descriptor may read one, not even that of another output.
      for (int32 d : deps)
        if (IsOutputNode(d))
          KALDI_ERR << "Node " << node.name << " uses output node " << nodes_[d].name;
    }
    if (node.node_type == kComponent) {
      const Component *c = components_[node.component_index];
      // Evaluated for every component node, so mismatched parts are found even where the
      // comparison below does not apply. That comparison is skipped for components whose
      // InputTimeOffsets() is empty.
      const int32 desc_dim = node.descriptor.Dim(dims);
      if (!c->InputTimeOffsets().empty() && desc_dim != c->InputDim())
        KALDI_ERR << "Node " << node.name << ": input dimension " << desc_dim
                  << " does not match component " << component_names_[node.component_index]
                  << " with input dimension " << c->InputDim();
    }
    if (node.node_type == kDimRange) {
      const NetworkNode &src = nodes_[node.source_node];
      // A range cannot be taken from another range or from an output.
      if (src.node_type != kInput && src.node_type != kComponent)
        KALDI_ERR << "dim-range-node " << node.name << " must read an input or component node";
      // The range is half-open and may end exactly at the source's dimension: offset 1 with dim 1
      // fits a source of dimension 2, while offset 1 with dim 2 ends at 3 and is refused.
      if (node.dim <= 0 || node.dim_offset < 0 ||
          node.dim_offset + node.dim > dims[node.source_node])
        KALDI_ERR << "dim-range-node " << node.name << ": range [" << node.dim_offset << ", "
                  << node.dim_offset + node.dim << ") exceeds dimension " << dims[node.source_node];
    }
  }
}

}  // namespace nnet3
}  // namespace kaldi
