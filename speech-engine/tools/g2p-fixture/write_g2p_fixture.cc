// Writes a small hand-made grapheme-to-phoneme model: a vector FST of
// standard arcs with grapheme and phoneme tables, an input cluster, output
// clusters, a deletion arc and a back-off state.
//
// Usage: write_g2p_fixture OUTPUT.fst

#include <iostream>
#include <string>

#include <fst/symbol-table.h>
#include <fst/vector-fst.h>

namespace {

fst::SymbolTable MakeTable(const std::string &name, std::initializer_list<const char *> symbols) {
  fst::SymbolTable table(name);
  for (const char *symbol : symbols) table.AddSymbol(symbol);
  return table;
}

fst::VectorFst<fst::StdArc> MakeModel() {
  // Id 1 is the cluster tie and id 2 the deletion symbol in both tables.
  const fst::SymbolTable graphemes = MakeTable(
      "graphemes", {"<eps>", "|", "_", "a", "b", "c", "d", "\xc3\xa9", "q", "a|b", "b|c|d"});
  const fst::SymbolTable phonemes =
      MakeTable("phonemes", {"<eps>", "|", "_", "AH", "B", "K", "S", "D", "EY", "K|S", "_|D"});
  auto g = [&](const char *text) { return graphemes.Find(text); };
  auto p = [&](const char *text) { return phonemes.Find(text); };

  fst::VectorFst<fst::StdArc> model;
  const int context_free = model.AddState();
  const int after_a = model.AddState();
  model.SetStart(context_free);
  model.SetFinal(context_free, 0.5);
  // Arcs are written unsorted on purpose: the decoder sorts them at load.
  const struct {
    int from;
    const char *grapheme;
    const char *phoneme;
    float weight;
    int to;
  } arcs[] = {
      {context_free, "a|b", "EY", 1.4, context_free},
      {context_free, "a", "AH", 1.0, after_a},
      {context_free, "a", "_", 2.5, context_free},
      {context_free, "d", "_|D", 0.9, context_free},
      {context_free, "d", "D", 1.0, context_free},
      {context_free, "c", "K", 1.2, context_free},
      {context_free, "c", "K|S", 1.0, context_free},
      {context_free, "b", "B", 1.0, context_free},
      {context_free, "\xc3\xa9", "EY", 0.6, context_free},
      {after_a, "b", "B", 0.2, context_free},
      {after_a, "<eps>", "<eps>", 0.5, context_free},
  };
  for (const auto &arc : arcs) {
    model.AddArc(arc.from, fst::StdArc(g(arc.grapheme), p(arc.phoneme), arc.weight, arc.to));
  }
  model.SetInputSymbols(&graphemes);
  model.SetOutputSymbols(&phonemes);
  return model;
}

}  // namespace

int main(int argc, char **argv) {
  if (argc != 2) {
    std::cerr << "usage: " << argv[0] << " OUTPUT.fst\n";
    return 1;
  }
  if (!MakeModel().Write(argv[1])) {
    std::cerr << "could not write " << argv[1] << "\n";
    return 1;
  }
  return 0;
}
