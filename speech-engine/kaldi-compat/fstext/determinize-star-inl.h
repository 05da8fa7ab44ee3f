// Implementation of DeterminizeStar. The visiting orders (last-in first-out
// over new subsets, first-in first-out inside an epsilon closure, arcs in arc
// order) fix the output numbering and the order in which weights are summed.
#ifndef KALDI_FSTEXT_DETERMINIZE_STAR_INL_H_
#define KALDI_FSTEXT_DETERMINIZE_STAR_INL_H_

#include <algorithm>
#include <deque>
#include <map>
#include <sstream>
#include <unordered_map>
#include <utility>
#include <vector>

#include "base/kaldi-error.h"
#include "fstext/string-chain.h"

namespace fst {
namespace internal {

// Subset construction in two phases. Determinize takes subsets from a queue, closes each over
// input epsilons, and records its final weight and arcs in entries_; Output writes them only once
// all subsets are known. An output state's number is the index shared by subsets_ and entries_,
// handed out by FindOrAddSubset. Subsets are stored before closure, in normalized form. The tables
// are never reset, so an object serves one run.
template <class Arc>
class DeterminizerStar {
 public:
  typedef typename Arc::Label Label;
  typedef typename Arc::StateId StateId;
  typedef typename Arc::Weight Weight;
  typedef std::vector<Label> LabelString;

  // One input state of a subset with the output not yet emitted on the way
  // to it and its weight relative to the subset.
  struct Element {
    StateId state;
    LabelString string;
    Weight weight;
  };
  // Sorted by state, each state at most once.
  typedef std::vector<Element> Subset;

  // The input is held by reference and must outlive the object. A max_states of zero or less turns
  // off both the state limit and the closure limit.
  DeterminizerStar(const Fst<Arc> &ifst, float delta, int max_states)
      : ifst_(ifst),
        delta_(delta),
        max_states_(max_states),
        subset_ids_(0, SubsetHash(), SubsetEqual{delta}) {}

  void Determinize(MutableFst<Arc> *ofst) {
    // The output is cleared before the input is read, so the two must not be the same FST.
    ofst->DeleteStates();
    StateId start = ifst_.Start();
    if (start == kNoStateId) return;
    // This first subset gets number 0, which Output relies on when it sets the start state.
    FindOrAddSubset(Subset{Element{start, LabelString(), Weight::One()}});
    while (!queue_.empty()) {
      StateId id = queue_.back();
      queue_.pop_back();
      Subset closed = EpsilonClosure(*subsets_[id]);
      ProcessFinal(closed, id);
      ProcessTransitions(closed, id);
      // Checked after a state's arcs are all recorded, so the count may pass the limit by several
      // states first. States that Output later adds for string chains are not counted.
      if (max_states_ > 0 && subsets_.size() > static_cast<size_t>(max_states_))
        KALDI_ERR << "Determinization aborted since passed " << max_states_ << " states";
    }
    Output(ofst);
  }

 private:
  // The hash ignores weights, which are compared within delta.
  struct SubsetHash {
    // Subsets that SubsetEqual accepts must hash alike, and weights within delta can differ in
    // their bits. A subset holding only state 5 with no output hashes to 1 * 7853 + 5 = 7858; with
    // output label 3 it becomes 7858 * 7877 + 3.
    size_t operator()(const Subset &subset) const {
      size_t hash = subset.size();
      for (const Element &element : subset) {
        hash = hash * 7853 + static_cast<size_t>(element.state);
        for (Label label : element.string) hash = hash * 7877 + static_cast<size_t>(label);
      }
      return hash;
    }
  };
  struct SubsetEqual {
    float delta;
    // Comparing position by position works because subsets are sorted by state and hold each state
    // once.
    bool operator()(const Subset &a, const Subset &b) const {
      if (a.size() != b.size()) return false;
      for (size_t i = 0; i < a.size(); i++) {
        if (a[i].state != b[i].state || a[i].string != b[i].string ||
            !ApproxEqual(a[i].weight, b[i].weight, delta))
          return false;
      }
      return true;
    }
  };

  // A recorded output of one determinized state: its final weight (with the
  // output still owed) or an arc.
  struct OutputEntry {
    // Set for a final weight, in which case ilabel is 0 and dest is kNoStateId.
    bool is_final;
    Label ilabel;
    LabelString string;
    Weight weight;
    StateId dest;
  };

  // Label 0 is epsilon and adds nothing to the string.
  static LabelString Extend(const LabelString &string, Label olabel) {
    LabelString extended(string);
    if (olabel != 0) extended.push_back(olabel);
    return extended;
  }

  static void AppendString(std::ostringstream &os, const LabelString &string) {
    for (Label label : string) os << ' ' << label;
  }

  StateId FindOrAddSubset(Subset &&subset) {
    auto found = subset_ids_.find(subset);
    // The stored subset stands for any later one within delta; the newcomer's slightly different
    // weights are discarded.
    if (found != subset_ids_.end()) return found->second;
    StateId id = static_cast<StateId>(subsets_.size());
    auto inserted = subset_ids_.emplace(std::move(subset), id);
    // Points at the map's own key. An unordered_map keeps its elements in place when it rehashes,
    // and nothing is erased, so the pointer stays valid while more subsets are added.
    subsets_.push_back(&inserted.first->first);
    entries_.emplace_back();
    queue_.push_back(id);
    return id;
  }

  // Adds every state reachable through input epsilons. A state's weight
  // travels on only when it has changed by more than delta; a state of the
  // subset that is reached again passes its own weight on once more.
  Subset EpsilonClosure(const Subset &subset) {
    // The direct epsilon arcs are gathered first, so that a subset without them skips the table
    // altogether.
    std::vector<Element> candidates;
    for (const Element &element : subset) {
      for (ArcIterator<Fst<Arc>> aiter(ifst_, element.state); !aiter.Done(); aiter.Next()) {
        const Arc &arc = aiter.Value();
        if (arc.ilabel != 0) continue;
        candidates.push_back(Element{arc.nextstate, Extend(element.string, arc.olabel),
                                     Times(element.weight, arc.weight)});
      }
    }
    if (candidates.empty()) return subset;

    struct Entry {
      LabelString string;
      // The weight already passed on along the state's epsilon arcs; pending is what has arrived
      // since and not been passed on.
      Weight accumulated;
      Weight pending;
      bool queued;
    };
    std::map<StateId, Entry> table;
    std::deque<StateId> fifo;
    // The subset's own weights start as pending but not queued, because their arcs are already
    // covered by the candidates. A state not reached again keeps its weight in pending until the
    // result is built.
    for (const Element &element : subset)
      table.emplace(element.state, Entry{element.string, Weight::Zero(), element.weight, false});
    int loops = 0;
    auto add = [&](StateId state, LabelString &&string, Weight weight) {
      auto found = table.find(state);
      if (found == table.end()) {
        table.emplace(state, Entry{std::move(string), Weight::Zero(), weight, true});
        fifo.push_back(state);
        return;
      }
      Entry &entry = found->second;
      // Two outputs for the same state after the same input mean the transducer is not functional.
      if (entry.string != string) {
        std::ostringstream os;
        os << "FST was not functional -> not determinizable.\nFirst string:";
        AppendString(os, entry.string);
        os << "\nSecond string:";
        AppendString(os, string);
        KALDI_ERR << os.str();
      }
      entry.pending = Plus(entry.pending, weight);
      // Queues the state only if the new weight matters. In the tropical semiring, with 2
      // accumulated, an arriving 3 leaves the minimum at 2 and is not passed on. In the log
      // semiring, this is what stops an epsilon cycle whose contributions shrink.
      if (!entry.queued &&
          !ApproxEqual(Plus(entry.accumulated, entry.pending), entry.accumulated, delta_)) {
        entry.queued = true;
        fifo.push_back(state);
      }
    };
    for (Element &candidate : candidates)
      add(candidate.state, std::move(candidate.string), candidate.weight);
    while (!fifo.empty()) {
      StateId state = fifo.front();
      fifo.pop_front();
      // The reference must survive insertions made by add in the loop below, which std::map
      // guarantees.
      Entry &entry = table.find(state)->second;
      Weight weight = entry.pending;
      entry.accumulated = Plus(entry.accumulated, weight);
      // Cleared before the arcs are followed, so that weight coming back through an epsilon
      // self-loop counts as new and can queue the state again.
      entry.pending = Weight::Zero();
      entry.queued = false;
      // The state limit doubles as a limit on steps within one closure. Without it, the loop ends
      // only when the weights settle within delta.
      if (max_states_ > 0 && ++loops > max_states_)
        KALDI_ERR << "Determinization aborted since looped more than " << max_states_
                  << " times during epsilon closure";
      for (ArcIterator<Fst<Arc>> aiter(ifst_, state); !aiter.Done(); aiter.Next()) {
        const Arc &arc = aiter.Value();
        if (arc.ilabel != 0) continue;
        add(arc.nextstate, Extend(entry.string, arc.olabel), Times(weight, arc.weight));
      }
    }
    Subset closed;
    closed.reserve(table.size());
    // The map iterates in state order, which gives the sorted subset the rest of the class
    // expects.
    for (auto &item : table) {
      Entry &entry = item.second;
      Weight weight = entry.accumulated;
      // Picks up weight that was never passed on: subset states not reached again, and changes too
      // small to queue.
      if (entry.pending != Weight::Zero()) weight = Plus(weight, entry.pending);
      closed.push_back(Element{item.first, std::move(entry.string), weight});
    }
    return closed;
  }

  // Sums the final weights of all final states in the closed subset into one entry. They must owe
  // the same output, since they end the same input. With tropical weights, paths ending at 1 + 2
  // and 4 + 0 give 3.
  void ProcessFinal(const Subset &closed, StateId id) {
    bool is_final = false;
    LabelString string;
    Weight weight = Weight::Zero();
    for (const Element &element : closed) {
      Weight final_weight = ifst_.Final(element.state);
      if (final_weight == Weight::Zero()) continue;
      if (!is_final) {
        is_final = true;
        string = element.string;
        weight = Times(element.weight, final_weight);
      } else {
        if (element.string != string) KALDI_ERR << "FST was not functional -> not determinizable";
        weight = Plus(weight, Times(element.weight, final_weight));
      }
    }
    if (is_final)
      entries_[id].push_back(OutputEntry{true, 0, std::move(string), weight, kNoStateId});
  }

  void ProcessTransitions(const Subset &closed, StateId id) {
    struct Transition {
      Label ilabel;
      Element element;
    };
    std::vector<Transition> transitions;
    for (const Element &element : closed) {
      for (ArcIterator<Fst<Arc>> aiter(ifst_, element.state); !aiter.Done(); aiter.Next()) {
        const Arc &arc = aiter.Value();
        // Epsilon arcs were already followed by EpsilonClosure.
        if (arc.ilabel == 0) continue;
        transitions.push_back(
            Transition{arc.ilabel, Element{arc.nextstate, Extend(element.string, arc.olabel),
                                           Times(element.weight, arc.weight)}});
      }
    }
    // Sorting brings arcs with one label together and, within a label, arcs to one state next to
    // each other. The grouping and merging below depend on both, and so does the state order of
    // the new subsets.
    std::sort(transitions.begin(), transitions.end(), [](const Transition &a, const Transition &b) {
      if (a.ilabel != b.ilabel) return a.ilabel < b.ilabel;
      return a.element.state < b.element.state;
    });
    for (size_t begin = 0; begin < transitions.size();) {
      Label ilabel = transitions[begin].ilabel;
      Subset subset;
      size_t end = begin;
      for (; end < transitions.size() && transitions[end].ilabel == ilabel; end++) {
        Element &element = transitions[end].element;
        if (!subset.empty() && subset.back().state == element.state) {
          if (subset.back().string != element.string)
            KALDI_ERR << "FST was not functional -> not determinizable";
          // Several arcs reach the same state on this label; their weights are summed so that the
          // state appears once.
          subset.back().weight = Plus(subset.back().weight, element.weight);
        } else {
          subset.push_back(std::move(element));
        }
      }
      begin = end;

      // Finds the longest prefix shared by all strings and the summed weight, which go on the arc;
      // the rest stays in the subset. Strings 4 7 and 4 9 with tropical weights 3 and 5 give an
      // arc with output 4 and weight 3, leaving 7 at 0 and 9 at 2.
      size_t prefix_length = subset[0].string.size();
      Weight total = Weight::Zero();
      for (const Element &element : subset) {
        size_t common = 0;
        while (common < prefix_length && common < element.string.size() &&
               element.string[common] == subset[0].string[common])
          common++;
        prefix_length = common;
        total = Plus(total, element.weight);
      }
      // Copied out before the loop below erases it from subset[0] as well.
      LabelString prefix(subset[0].string.begin(), subset[0].string.begin() + prefix_length);
      for (Element &element : subset) {
        // Dividing by the total makes weights relative, so subsets that differ only by a common
        // factor map to the same output state.
        element.weight = Divide(element.weight, total);
        element.string.erase(element.string.begin(), element.string.begin() + prefix_length);
      }
      // Must come before entries_ is indexed: adding a subset can reallocate entries_ and would
      // leave an earlier reference dangling.
      StateId dest = FindOrAddSubset(std::move(subset));
      entries_[id].push_back(OutputEntry{false, ilabel, std::move(prefix), total, dest});
    }
  }

  // Writes the recorded entries; output strings longer than one label become
  // chains of new states with epsilon input.
  void Output(MutableFst<Arc> *ofst) {
    StateId num_subsets = static_cast<StateId>(subsets_.size());
    // All subset states are created first so that their numbers equal the subset numbers stored in
    // dest; chain states are numbered after them.
    for (StateId s = 0; s < num_subsets; s++) ofst->AddState();
    ofst->SetStart(0);
    for (StateId s = 0; s < num_subsets; s++) {
      for (const OutputEntry &entry : entries_[s]) {
        const LabelString &string = entry.string;
        if (entry.is_final) {
          if (string.empty()) {
            ofst->SetFinal(s, entry.weight);
            continue;
          }
          // Output still owed at a final state is spelled out on a chain. The weight is handed to
          // the chain, so its end is final with One and the weight is not counted twice.
          ofst->SetFinal(AddStringChain(ofst, s, 0, string, entry.weight, kNoStateId),
                         Weight::One());
        } else if (string.size() <= 1) {
          ofst->AddArc(s,
                       Arc(entry.ilabel, string.empty() ? 0 : string[0], entry.weight, entry.dest));
        } else {
          AddStringChain(ofst, s, entry.ilabel, string, entry.weight, entry.dest);
        }
      }
    }
  }

  const Fst<Arc> &ifst_;
  // Used both for deciding whether subsets are equal and for stopping the epsilon closure, so a
  // larger value merges more states and ends closures sooner.
  float delta_;
  int max_states_;
  std::unordered_map<Subset, StateId, SubsetHash, SubsetEqual> subset_ids_;
  std::vector<const Subset *> subsets_;            // the key of each output state
  std::vector<StateId> queue_;                     // subsets still to process, last in first out
  std::vector<std::vector<OutputEntry>> entries_;  // per output state
};

}  // namespace internal

// Failures leave through KALDI_ERR rather than the return value, and happen before Output writes
// anything, when ofst has already been cleared.
template <class Arc>
bool DeterminizeStar(const Fst<Arc> &ifst, MutableFst<Arc> *ofst, float delta, bool * /*debug_ptr*/,
                     int max_states, bool /*allow_partial*/) {
  internal::DeterminizerStar<Arc> determinizer(ifst, delta, max_states);
  determinizer.Determinize(ofst);
  return true;
}

}  // namespace fst

#endif  // KALDI_FSTEXT_DETERMINIZE_STAR_INL_H_
