/*
 * Turns the text that describes a node's input into a tree of descriptors, and evaluates that tree
 * for a given time and x index. Parsing is recursive descent: all calls share one cursor, and each
 * form fills its own node before returning to its parent. In evaluation the index is changed on
 * the way down, the scale is multiplied along with it, and the leaves read rows from the context
 * or supply a constant. Computability, dependencies and values are worked out by separate walks
 * that have to choose the same branches.
 */
#include "nnet3/nnet-descriptor.h"

#include <algorithm>
#include <numeric>
#include <sstream>

#include "nnet3/nnet-parse.h"

namespace kaldi {
namespace nnet3 {

namespace {

// The remainder of a / b in [0, b), for b > 0.
int32 PositiveMod(int32 a, int32 b) {
  // In C++ the remainder takes the sign of `a`: -1 % 3 is -1, which becomes 2 here. Negative times
  // are ordinary input, so Round and Switch need this.
  int32 r = a % b;
  return r < 0 ? r + b : r;
}

// Any number of arguments, for the forms that take a list.
constexpr size_t kAnyNumber = static_cast<size_t>(-1);

}  // namespace

// State shared by the recursive parse calls. It refers to the caller's names, tokens and error
// string, which must outlive it. The position only moves forward, and a failed call sets the error
// and returns false, which callers pass straight up, so the first message survives.
struct Descriptor::ParseCursor {
  const std::vector<std::string> &node_names;
  const std::vector<std::string> &tokens;
  size_t pos;
  std::string *error;

  // The next token as quoted in messages, or `at_end` past the last one.
  std::string Where(const std::string &at_end) const {
    return pos < tokens.size() ? "'" + tokens[pos] + "'" : at_end;
  }

  // Consumes the next token if it is `token`.
  bool Accept(const char *token) {
    // A mismatch leaves both the position and the error untouched, so this can also probe for
    // optional tokens.
    if (pos >= tokens.size() || tokens[pos] != token) return false;
    pos++;
    return true;
  }

  bool Expect(const char *what) {
    if (Accept(what)) return true;
    *error = std::string("expected '") + what + "' at " + Where("end of descriptor");
    return false;
  }

  bool ReadInteger(int32 *value) {
    // On failure the position stays at the offending token, which is the one the message quotes.
    if (pos >= tokens.size() || !ConvertStringToInteger(tokens[pos], value)) {
      *error = "expected an integer at " + Where("end");
      return false;
    }
    pos++;
    return true;
  }

  bool ReadReal(BaseFloat *value) {
    if (pos >= tokens.size() || !ConvertStringToReal(tokens[pos], value)) {
      *error = "expected a number at " + Where("end");
      return false;
    }
    pos++;
    return true;
  }
};

Descriptor Descriptor::MakeNode(int32 node_index) {
  Descriptor d;
  d.type_ = kNode;
  d.node_index_ = node_index;
  return d;
}

// Merges an offset of an offset into one: -1 inside 3 gives a single offset of 2. Offsets that
// cancel, such as -3 and 3, give back the bare inner descriptor.
Descriptor Descriptor::MakeOffset(Descriptor inner, int32 t_offset, int32 x_offset) {
  if (inner.type_ == kOffset) {
    t_offset += inner.t_offset_;
    x_offset += inner.x_offset_;
    // The copy is needed because the part belongs to `inner`, which the next line overwrites.
    Descriptor innermost = inner.parts_[0];
    inner = innermost;
  }
  if (t_offset == 0 && x_offset == 0) return inner;
  Descriptor d;
  d.type_ = kOffset;
  d.t_offset_ = t_offset;
  d.x_offset_ = x_offset;
  d.parts_.push_back(std::move(inner));
  return d;
}

// Flattens Appends among the parts, so joining Append(a, b) and c gives Append(a, b, c). One level
// is opened, and a single part is returned unwrapped.
Descriptor Descriptor::MakeAppend(std::vector<Descriptor> parts) {
  if (parts.size() == 1) return parts[0];
  Descriptor d;
  d.type_ = kAppend;
  for (Descriptor &part : parts) {
    if (part.type_ == kAppend) {
      for (Descriptor &inner : part.parts_) d.parts_.push_back(std::move(inner));
    } else {
      d.parts_.push_back(std::move(part));
    }
  }
  return d;
}

bool Descriptor::Parse(const std::vector<std::string> &node_names, const std::string &text,
                       std::string *error) {
  std::vector<std::string> tokens;
  TokenizeDescriptor(text, &tokens);
  ParseCursor in{node_names, tokens, 0, error};
  *this = Descriptor();
  if (!ParseExpression(&in)) return false;
  // Leftover tokens are an error: for `a b` the parse succeeds on `a` and is then refused at `b`.
  // After any failure this descriptor may hold a half-built tree.
  if (in.pos != tokens.size()) {
    *error = "unexpected '" + tokens[in.pos] + "' after the end of the descriptor";
    return false;
  }
  return true;
}

bool Descriptor::ParseExpression(ParseCursor *in) {
  if (in->pos >= in->tokens.size()) {
    *in->error = "descriptor ends too early";
    return false;
  }
  // The name is consumed before its kind is known. Only an opening parenthesis makes it a form, so
  // a node that shares its name with a form can still be used when it stands alone.
  const std::string name = in->tokens[in->pos++];
  if (!in->Accept("(")) return ParseNodeName(name, in);
  if (name == "Append") return ParseAppend(in);
  if (name == "Sum") return ParseSum(in);
  if (name == "Failover") {
    type_ = kFailover;
    return ParseArgumentList(name, 2, 2, in);
  }
  if (name == "IfDefined") {
    type_ = kIfDefined;
    return ParseArgumentList(name, 1, 1, in);
  }
  if (name == "Switch") {
    type_ = kSwitch;
    return ParseArgumentList(name, 1, kAnyNumber, in);
  }
  if (name == "Offset") return ParseOffset(in);
  if (name == "Round") return ParseRound(in);
  if (name == "ReplaceIndex") return ParseReplaceIndex(in);
  if (name == "Scale") return ParseScale(in);
  if (name == "Const") return ParseConst(in);
  *in->error = "unknown descriptor form '" + name + "'";
  return false;
}

bool Descriptor::ParseNodeName(const std::string &name, ParseCursor *in) {
  // The position in the name list becomes the node index; if a name occurs twice, the first one
  // wins.
  for (size_t i = 0; i < in->node_names.size(); i++) {
    if (in->node_names[i] == name) {
      type_ = kNode;
      node_index_ = static_cast<int32>(i);
      return true;
    }
  }
  *in->error = "unknown node name '" + name + "'";
  return false;
}

bool Descriptor::ParseArgument(ParseCursor *in) {
  // The new part is parsed in place. The recursion grows the part's own list and not this one, so
  // the reference from back() stays valid.
  parts_.emplace_back();
  return parts_.back().ParseExpression(in);
}

bool Descriptor::ParseArgumentList(const std::string &name, size_t min_args, size_t max_args,
                                   ParseCursor *in) {
  // At least one argument is always parsed, so an empty list fails inside ParseArgument, where the
  // closing parenthesis is taken for a node name. The count is checked once the commas end.
  do {
    if (!ParseArgument(in)) return false;
  } while (in->Accept(","));
  if (parts_.size() < min_args || parts_.size() > max_args) {
    *in->error = name + " takes " + std::to_string(min_args) +
                 (max_args > min_args ? " or more" : "") + " arguments";
    return false;
  }
  return in->Expect(")");
}

bool Descriptor::ParseAppend(ParseCursor *in) {
  type_ = kAppend;
  if (!ParseArgumentList("Append", 1, kAnyNumber, in)) return false;
  // An Append of one part is that part. The temporary copy is needed because the source lives
  // inside the object being assigned.
  if (parts_.size() == 1) *this = Descriptor(parts_[0]);
  return true;
}

bool Descriptor::ParseSum(ParseCursor *in) {
  type_ = kSum;
  if (!ParseArgumentList("Sum", 1, kAnyNumber, in)) return false;
  if (parts_.size() == 1) {
    *this = Descriptor(parts_[0]);
    return true;
  }
  // Sum of more than two terms nests to the right.
  while (parts_.size() > 2) {
    // Each pass joins the last two terms: a, b, c, d becomes a, b, Sum(c, d) and then a, Sum(b,
    // Sum(c, d)). The loop leaves exactly two parts.
    Descriptor tail;
    tail.type_ = kSum;
    tail.parts_.push_back(parts_[parts_.size() - 2]);
    tail.parts_.push_back(parts_.back());
    parts_.pop_back();
    parts_.back() = tail;
  }
  return true;
}

bool Descriptor::ParseOffset(ParseCursor *in) {
  type_ = kOffset;
  if (!ParseArgument(in) || !in->Expect(",") || !in->ReadInteger(&t_offset_)) return false;
  // The x offset is optional, but once a second comma is read an integer must follow.
  if (in->Accept(",") && !in->ReadInteger(&x_offset_)) return false;
  return in->Expect(")");
}

bool Descriptor::ParseRound(ParseCursor *in) {
  type_ = kRound;
  if (!ParseArgument(in) || !in->Expect(",") || !in->ReadInteger(&modulus_)) return false;
  // Inner divides by the modulus, so 0 must never get through.
  if (modulus_ < 1) {
    *in->error = "Round needs a modulus of at least 1";
    return false;
  }
  return in->Expect(")");
}

bool Descriptor::ParseReplaceIndex(ParseCursor *in) {
  type_ = kReplaceIndex;
  if (!ParseArgument(in) || !in->Expect(",")) return false;
  // The letter decides which half of the index is replaced; the other half passes through
  // unchanged.
  if (in->pos < in->tokens.size() && (in->tokens[in->pos] == "t" || in->tokens[in->pos] == "x")) {
    replace_t_ = in->tokens[in->pos++] == "t";
  } else {
    *in->error = "ReplaceIndex needs 't' or 'x' as its second argument";
    return false;
  }
  return in->Expect(",") && in->ReadInteger(&replace_value_) && in->Expect(")");
}

bool Descriptor::ParseScale(ParseCursor *in) {
  type_ = kScale;
  // The factor comes before the argument here, whereas Offset and Round put their argument first.
  return in->ReadReal(&value_) && in->Expect(",") && ParseArgument(in) && in->Expect(")");
}

bool Descriptor::ParseConst(ParseCursor *in) {
  // A constant has no parts, so its dimension has to be given in the text.
  type_ = kConst;
  if (!in->ReadReal(&value_) || !in->Expect(",") || !in->ReadInteger(&const_dim_)) return false;
  if (const_dim_ <= 0) {
    *in->error = "Const needs a dimension greater than 0";
    return false;
  }
  return in->Expect(")");
}

// Writes the forms in the syntax that Parse accepts. The tree is printed as it stands, so a Sum of
// three terms comes out nested, and an x offset of 0 is left out.
std::string Descriptor::Text(const std::vector<std::string> &node_names) const {
  std::ostringstream os;
  auto list = [&](const char *name) {
    os << name << '(';
    for (size_t i = 0; i < parts_.size(); i++) {
      if (i > 0) os << ", ";
      os << parts_[i].Text(node_names);
    }
    os << ')';
  };
  switch (type_) {
    case kNode: os << node_names[node_index_]; break;
    case kAppend: list("Append"); break;
    case kSum: list("Sum"); break;
    case kFailover: list("Failover"); break;
    case kIfDefined: list("IfDefined"); break;
    case kSwitch: list("Switch"); break;
    case kOffset:
      os << "Offset(" << parts_[0].Text(node_names) << ", " << t_offset_;
      if (x_offset_ != 0) os << ", " << x_offset_;
      os << ')';
      break;
    case kRound: os << "Round(" << parts_[0].Text(node_names) << ", " << modulus_ << ')'; break;
    case kReplaceIndex:
      os << "ReplaceIndex(" << parts_[0].Text(node_names) << ", " << (replace_t_ ? 't' : 'x')
         << ", " << replace_value_ << ')';
      break;
    case kScale: os << "Scale(" << value_ << ", " << parts_[0].Text(node_names) << ')'; break;
    case kConst: os << "Const(" << value_ << ", " << const_dim_ << ')'; break;
  }
  return os.str();
}

int32 Descriptor::Dim(const std::vector<int32> &node_dims) const {
  switch (type_) {
    case kNode: return node_dims[node_index_];
    case kConst: return const_dim_;
    case kAppend: {
      int32 dim = 0;
      // Parts lie side by side, so their widths add up: 40, 40, 40 and 100 give 220.
      for (const Descriptor &part : parts_) dim += part.Dim(node_dims);
      return dim;
    }
    case kSum:
    case kFailover:
    case kSwitch: {
      // These forms yield one argument or add them element by element, so all widths must agree,
      // and a mismatch raises an error.
      int32 dim = parts_[0].Dim(node_dims);
      for (const Descriptor &part : parts_) {
        if (part.Dim(node_dims) != dim)
          KALDI_ERR << "Descriptor arguments of different dimensions: " << dim << " vs "
                    << part.Dim(node_dims);
      }
      return dim;
    }
    // The remaining forms have a single part and do not change its width.
    default: return parts_[0].Dim(node_dims);
  }
}

// Gives a period in t for the Round and Switch forms in the tree, as the least common multiple
// over all parts. Round by 3 beside a Switch of 2 gives 6, and a tree with neither form gives 1.
int32 Descriptor::Modulus() const {
  int32 modulus = 1;
  if (type_ == kRound) modulus = modulus_;
  if (type_ == kSwitch) modulus = static_cast<int32>(parts_.size());
  for (const Descriptor &part : parts_) modulus = std::lcm(modulus, part.Modulus());
  return modulus;
}

void Descriptor::GetNodeDependencies(std::vector<int32> *node_indexes) const {
  // A node used several times is listed several times. Node descriptors with a negative index name
  // no node yet and are skipped.
  if (type_ == kNode && node_index_ >= 0) node_indexes->push_back(node_index_);
  for (const Descriptor &part : parts_) part.GetNodeDependencies(node_indexes);
}

void Descriptor::RenumberNodes(const std::vector<int32> &new_index) {
  // The map is read at the old index, so it needs an entry for every node this tree refers to.
  if (type_ == kNode && node_index_ >= 0) node_index_ = new_index[node_index_];
  for (Descriptor &part : parts_) part.RenumberNodes(new_index);
}

// Maps the index asked of this descriptor to the one it asks of its part. Round goes down to a
// multiple of the modulus, also below zero: with 24, time 30 becomes 24 and time -1 becomes -24.
Index Descriptor::Inner(const Index &index) const {
  switch (type_) {
    case kOffset: return Index(index.t + t_offset_, index.x + x_offset_);
    case kRound: return Index(index.t - PositiveMod(index.t, modulus_), index.x);
    case kReplaceIndex:
      return replace_t_ ? Index(replace_value_, index.x) : Index(index.t, replace_value_);
    default: return index;
  }
}

const Descriptor &Descriptor::SwitchChoice(const Index &index) const {
  // The time cycles through the parts: with three of them, t = 4 picks part 1 and t = -1 picks
  // part 2.
  return parts_[PositiveMod(index.t, static_cast<int32>(parts_.size()))];
}

bool Descriptor::IsComputable(const Index &index, DescriptorContext *context) const {
  switch (type_) {
    case kNode: return context->IsComputable(node_index_, index);
    case kConst:
    // IfDefined never blocks a computation, because a missing input is evaluated as zeros.
    case kIfDefined: return true;
    case kAppend:
    case kSum:
      // Append and Sum need every part, since none of them has a substitute value.
      for (const Descriptor &part : parts_)
        if (!part.IsComputable(index, context)) return false;
      return true;
    case kFailover:
      return parts_[0].IsComputable(index, context) || parts_[1].IsComputable(index, context);
    case kSwitch: return SwitchChoice(index).IsComputable(index, context);
    default: return parts_[0].IsComputable(Inner(index), context);
  }
}

// Lists the rows that Evaluate will read for this index, so the branches here must match the ones
// there. Entries are appended without removing duplicates.
void Descriptor::GetDependencies(const Index &index, DescriptorContext *context,
                                 std::vector<std::pair<int32, Index> > *deps) const {
  switch (type_) {
    case kNode: deps->emplace_back(node_index_, index); return;
    case kConst: return;
    case kAppend:
    case kSum:
      for (const Descriptor &part : parts_) part.GetDependencies(index, context, deps);
      return;
    case kIfDefined:
      if (parts_[0].IsComputable(index, context)) parts_[0].GetDependencies(index, context, deps);
      return;
    case kFailover:
      // The second part is used whenever the first is not computable, without a test of its own;
      // callers can ask IsComputable beforehand.
      if (parts_[0].IsComputable(index, context))
        parts_[0].GetDependencies(index, context, deps);
      else
        parts_[1].GetDependencies(index, context, deps);
      return;
    case kSwitch: SwitchChoice(index).GetDependencies(index, context, deps); return;
    default: parts_[0].GetDependencies(Inner(index), context, deps); return;
  }
}

// Adds alpha times the value to `out`, which must already hold Dim(node_dims) valid numbers.
void Descriptor::AddTo(const Index &index, BaseFloat alpha, DescriptorContext *context,
                       const std::vector<int32> &node_dims, BaseFloat *out) const {
  Evaluate(index, alpha, context, node_dims, false, out);
}

// Unlike AddTo, this ignores what `out` held, so the buffer need not be cleared first.
void Descriptor::WriteTo(const Index &index, BaseFloat alpha, DescriptorContext *context,
                         const std::vector<int32> &node_dims, BaseFloat *out) const {
  Evaluate(index, alpha, context, node_dims, true, out);
}

void Descriptor::Evaluate(const Index &index, BaseFloat alpha, DescriptorContext *context,
                          const std::vector<int32> &node_dims, bool overwrite,
                          BaseFloat *out) const {
  // Overwriting writes 0 + v, as adding v to a zero gives: that sum turns
  // -0 into +0.
  switch (type_) {
    case kNode: {
      const BaseFloat *row = context->Row(node_index_, index);
      const int32 dim = node_dims[node_index_];
      // Four loops cover writing or adding, with or without a scale, so the choice is made once
      // per row and not per element.
      if (overwrite && alpha == 1.0) {
        for (int32 i = 0; i < dim; i++) out[i] = 0.0f + row[i];
      } else if (overwrite) {
        for (int32 i = 0; i < dim; i++) out[i] = 0.0f + alpha * row[i];
      } else if (alpha == 1.0) {
        for (int32 i = 0; i < dim; i++) out[i] += row[i];
      } else {
        for (int32 i = 0; i < dim; i++) out[i] += alpha * row[i];
      }
      return;
    }
    case kConst:
      for (int32 i = 0; i < const_dim_; i++) out[i] = (overwrite ? 0.0f : out[i]) + alpha * value_;
      return;
    case kAppend:
      for (const Descriptor &part : parts_) {
        part.Evaluate(index, alpha, context, node_dims, overwrite, out);
        // Each part writes at its own place, so the pointer moves on by the part's width even if
        // that part had nothing to add.
        out += part.Dim(node_dims);
      }
      return;
    case kSum:
      // Only the first term may overwrite; later ones add to it. Overwriting in every term would
      // leave just the last.
      for (size_t i = 0; i < parts_.size(); i++)
        parts_[i].Evaluate(index, alpha, context, node_dims, overwrite && i == 0, out);
      return;
    case kIfDefined:
      // An undefined part adds nothing, but when overwriting it still has to clear its range, or
      // old contents of the buffer would remain and a following Sum term would add to them.
      if (parts_[0].IsComputable(index, context))
        parts_[0].Evaluate(index, alpha, context, node_dims, overwrite, out);
      else if (overwrite)
        std::fill(out, out + Dim(node_dims), 0.0f);
      return;
    case kFailover:
      if (parts_[0].IsComputable(index, context))
        parts_[0].Evaluate(index, alpha, context, node_dims, overwrite, out);
      else
        parts_[1].Evaluate(index, alpha, context, node_dims, overwrite, out);
      return;
    case kSwitch:
      SwitchChoice(index).Evaluate(index, alpha, context, node_dims, overwrite, out);
      return;
    case kScale:
      // The factor is folded into alpha and applied at the leaves, so Scale(0.5, Scale(2, a))
      // reads `a` with a factor of 1.
      parts_[0].Evaluate(index, alpha * value_, context, node_dims, overwrite, out);
      return;
    // Offset, Round and ReplaceIndex end up here: they change the index and leave the values
    // alone.
    default: parts_[0].Evaluate(Inner(index), alpha, context, node_dims, overwrite, out); return;
  }
}

}  // namespace nnet3
}  // namespace kaldi
