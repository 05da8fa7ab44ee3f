/*
 * Throws on the first thing in a decoding graph that breaks its stored layout or the model's label
 * ranges. Control runs from CheckDecodingGraph through a test for emptiness and the layout check
 * of the arc table to GraphLabelCheck, and the order matters because each step reads through
 * indexes or pointers that the step before has tested. GraphLabelCheck goes over the states twice:
 * the first pass judges arcs one at a time and collects marks per state, the second judges
 * combinations of marks, which are complete only once the arcs of all states have been seen.
 */
#include "graph_check.h"

#include <cmath>
#include <cstdint>
#include <fstream>
#include <sstream>
#include <stdexcept>

#include "fstext/grammar-nonterminals.h"

namespace speech_engine {

namespace {

using fst::StdArc;
using kaldi::int32;
using Graph = fst::ConstFst<StdArc>;

// Per-state facts gathered in the pass and checked after it.
enum StateMark : std::uint8_t {
  // Separate bits, because one state can be entered in both ways and be a return state as well;
  // the pass ORs them together and Run judges the combination.
  kEnteredByOrdinaryArc = 1,
  kEnteredByHintArc = 2,
  kReturnState = 4,  // all its arcs return from the hint graph
};

[[noreturn]] void RefuseGraph(const std::string &path, const std::string &what) {
  throw std::runtime_error("Damaged decoding graph " + path + ": " + what);
}

// The number of arcs the file's header declares, which is the size of the
// arc table a const FST reads; none when the file held another FST type,
// which was converted into a well-formed const FST.
std::optional<std::uint64_t> ArcTableSize(const std::string &path, const Graph &graph) {
  std::ifstream file(path, std::ios::binary);
  fst::FstHeader header;
  if (!header.Read(file, path)) RefuseGraph(path, "its header cannot be read again");
  if (header.FstType() != graph.Type()) return std::nullopt;
  return static_cast<std::uint64_t>(header.NumArcs());
}

// Each state's arcs follow those of the state before it, as a const FST
// lays them out, and all of them lie inside the arc table.
void CheckArcTableLayout(const std::string &path, const Graph &graph) {
  const std::optional<std::uint64_t> table_size = ArcTableSize(path, graph);
  if (!table_size) return;
  fst::ArcIteratorData<StdArc> first;
  graph.InitArcIterator(0, &first);
  // Addresses are compared as unsigned integers, since subtracting pointers that may not share an
  // array is undefined. An arc pointer below the table wraps to a huge offset and fails the
  // comparison too.
  const auto table = reinterpret_cast<std::uintptr_t>(first.arcs);
  std::uint64_t arcs_before = 0;
  for (Graph::StateId s = 0; s < graph.NumStates(); s++) {
    fst::ArcIteratorData<StdArc> data;
    graph.InitArcIterator(s, &data);
    // arcs_before cannot exceed the table size here, because the earlier states passed this test,
    // so the subtraction does not wrap. With a table of 5 arcs and 3 of them in state 0, state 1
    // must start 3 * sizeof(StdArc) bytes in and may have at most 2 arcs.
    if (reinterpret_cast<std::uintptr_t>(data.arcs) - table != arcs_before * sizeof(StdArc) ||
        data.narcs > *table_size - arcs_before)
      RefuseGraph(path, "the arcs of state " + std::to_string(s) +
                            " lie outside the file's table of " + std::to_string(*table_size) +
                            " arcs");
    arcs_before += data.narcs;
  }
}

// Walks the arcs, state by state.
class GraphLabelCheck {
 public:
  // Keeps references, not copies, so path, graph and labels must outlive the object.
  GraphLabelCheck(const std::string &path, const Graph &graph, const GraphLabelRanges &labels)
      : path(path),
        graph(graph),
        labels(labels),
        encoding_multiple(fst::GetEncodingMultiple(labels.nonterm_phones_offset)),
        marks(graph.NumStates(), 0) {
    for (int32 phone : labels.left_context_phones) {
      // KindOf looks up a remainder of division by encoding_multiple, so a phone outside 0 to
      // encoding_multiple - 1 could never match and is left out.
      if (phone >= 0 && phone < encoding_multiple) {
        if (static_cast<size_t>(phone) >= is_left_context.size())
          is_left_context.resize(phone + 1, false);
        is_left_context[phone] = true;
      }
    }
  }

  void Run() {
    const Graph::StateId num_states = graph.NumStates();
    if (graph.Start() < 0 || graph.Start() >= num_states)
      Refuse("its start state " + std::to_string(graph.Start()) + " is not one of its " +
             std::to_string(num_states) + " states");
    for (Graph::StateId s = 0; s < num_states; s++) CheckState(s);
    // This needs a loop of its own because an arc of a late state may enter an early one: the
    // marks of state 0 are not final until the last state has been read.
    for (Graph::StateId s = 0; s < num_states; s++) {
      const std::uint8_t mark = marks[s];
      if ((mark & kEnteredByHintArc) != 0 && (mark & kReturnState) == 0)
        Refuse("a hint arc leads to state " + std::to_string(s) +
               ", which does not return from the hint graph");
      // The start state is entered without an arc, so it may not be a return state even if no
      // ordinary arc leads to it.
      if ((mark & kReturnState) != 0 && ((mark & kEnteredByOrdinaryArc) != 0 || s == graph.Start()))
        Refuse("state " + std::to_string(s) +
               " returns from the hint graph but is reached without a hint arc");
    }
  }

 private:
  enum class LabelKind { kOrdinary, kHint, kReturn };

  [[noreturn]] void Refuse(const std::string &what) const { RefuseGraph(path, what); }

  void CheckState(Graph::StateId s) {
    const float final_cost = graph.Final(s).Value();
    const bool special = final_cost == fst::kGrammarFstSpecialWeight;
    // Plus infinity passes, as it is the weight of a state that is not final.
    if (std::isnan(final_cost) || final_cost == -INFINITY)
      Refuse("state " + std::to_string(s) + " has the final weight " + std::to_string(final_cost));
    size_t num_arcs = 0, input_epsilons = 0, return_arcs = 0;
    for (fst::ArcIterator<Graph> aiter(graph, s); !aiter.Done(); aiter.Next(), num_arcs++) {
      const StdArc &arc = aiter.Value();
      // CheckArc has to come first: marks is indexed with arc.nextstate below, which is known to
      // be in range only after it.
      CheckArc(s, arc);
      const LabelKind kind = KindOf(s, arc.ilabel);
      // Fails in both directions: for a hint arc in an unmarked state and for another kind of arc
      // in a marked one.
      if ((kind == LabelKind::kHint) != special)
        Refuse("state " + std::to_string(s) +
               (special ? " is marked for the hint graph but has "
                        : " is not marked for the hint graph "
                          "but has ") +
               "an arc with input label " + std::to_string(arc.ilabel));
      if (arc.ilabel == 0) input_epsilons++;
      if (kind == LabelKind::kReturn) return_arcs++;
      // A return arc leaves no mark on the state it leads to.
      marks[arc.nextstate] |= kind == LabelKind::kOrdinary ? kEnteredByOrdinaryArc
                              : kind == LabelKind::kHint   ? kEnteredByHintArc
                                                           : 0;
    }
    // Without arcs the comparison in the loop never ran, so an empty marked state needs its own
    // test.
    if (special && num_arcs == 0)
      Refuse("state " + std::to_string(s) + " is marked for the hint graph but has no arcs");
    // A const FST stores this count with the state, apart from the arcs, so the two can disagree.
    if (input_epsilons != graph.NumInputEpsilons(s))
      Refuse("state " + std::to_string(s) + " counts " + std::to_string(graph.NumInputEpsilons(s)) +
             " input epsilons but has " + std::to_string(input_epsilons));
    if (return_arcs > 0 && return_arcs != num_arcs)
      Refuse("state " + std::to_string(s) +
             " mixes arcs that return from the hint graph with others");
    // A state without arcs gets no mark, so a hint arc that leads to one is refused in Run.
    if (return_arcs > 0) marks[s] |= kReturnState;
  }

  void CheckArc(Graph::StateId s, const StdArc &arc) const {
    std::ostringstream what;
    if (arc.nextstate < 0 || arc.nextstate >= graph.NumStates()) {
      what << "an arc of state " << s << " leads to state " << arc.nextstate << " of "
           << graph.NumStates();
      Refuse(what.str());
    }
    // The upper bound applies when num_words is set: with 1000 words, label 999 passes and 1000
    // does not.
    if (arc.olabel < 0 || (labels.num_words && arc.olabel >= *labels.num_words)) {
      what << "an arc of state " << s << " has the output label " << arc.olabel
           << ", which is not a word id of the " << labels.num_words.value_or(0) << "-word list";
      Refuse(what.str());
    }
    const float cost = arc.weight.Value();
    // Stricter than the test of final weights: plus infinity is refused here as well.
    if (!std::isfinite(cost)) {
      what << "an arc of state " << s << " has the weight " << cost;
      Refuse(what.str());
    }
  }

  LabelKind KindOf(Graph::StateId s, int32 ilabel) const {
    if (ilabel >= 0 && ilabel <= labels.num_transition_ids) return LabelKind::kOrdinary;
    // A nonterminal label is the big number plus nonterminal * encoding_multiple + phone, so
    // division and remainder take it apart. With a multiple of 1000 and an offset of 200, the code
    // 204005 gives nonterminal 204 and phone 5; 204 is the offset + 4, a hint call if 5 is a
    // left-context phone. The code 203005 would be a return.
    if (ilabel >= static_cast<int32>(fst::kNontermBigNumber)) {
      const int32 code = ilabel - static_cast<int32>(fst::kNontermBigNumber);
      const int32 nonterminal = code / encoding_multiple, phone = code % encoding_multiple;
      const bool left_context =
          static_cast<size_t>(phone) < is_left_context.size() && is_left_context[phone];
      if (left_context && nonterminal == Nonterminal(fst::kNontermUserDefined))
        return LabelKind::kHint;
      if (left_context && nonterminal == Nonterminal(fst::kNontermReenter))
        return LabelKind::kReturn;
    }
    std::ostringstream what;
    what << "an arc of state " << s << " has the input label " << ilabel
         << ", which is neither a transition id (1 to " << labels.num_transition_ids
         << ") nor a hint call or return with a left-context phone";
    Refuse(what.str());
  }

  int32 Nonterminal(fst::NonterminalValues value) const {
    return labels.nonterm_phones_offset + value;
  }

  const std::string &path;
  const Graph &graph;
  const GraphLabelRanges &labels;
  const int32 encoding_multiple;
  std::vector<bool> is_left_context;
  std::vector<std::uint8_t> marks;
};

}  // namespace

void CheckDecodingGraph(const std::string &path, const fst::ConstFst<fst::StdArc> &graph,
                        const GraphLabelRanges &labels) {
  // The layout check asks for the arcs of state 0, so that state has to exist.
  if (graph.NumStates() == 0) RefuseGraph(path, "it has no states");
  CheckArcTableLayout(path, graph);
  GraphLabelCheck(path, graph, labels).Run();
}

}  // namespace speech_engine
