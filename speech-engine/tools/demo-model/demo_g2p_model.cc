/*
 * Builds a one-state transducer whose self-loops each turn one letter into its tone phone, taking
 * the symbols and the letter rule from the demo model's spec.
 */
#include "demo_g2p_model.h"

#include <string>

#include "demo_model_spec.h"

namespace demo_model {

fst::StdVectorFst BuildDemoG2pModel() {
  fst::SymbolTable graphemes("graphemes"), phonemes("phonemes");
  for (const char *symbol : {"<eps>", "|", "_"}) {
    graphemes.AddSymbol(symbol);
    phonemes.AddSymbol(symbol);
  }
  // The tones go in before the letter loop, since Find() gives -1 for a symbol the table lacks.
  for (const Tone &tone : Tones()) phonemes.AddSymbol(tone.phone);
  fst::StdVectorFst model;
  const auto state = model.AddState();
  model.SetStart(state);
  model.SetFinal(state, 0.0);
  for (char lower = 'a'; lower <= 'z'; lower++) {
    const kaldi::int64 phone = phonemes.Find(LetterTone(lower));
    for (char letter : {lower, static_cast<char>(lower - 'a' + 'A')})
      model.AddArc(state,
                   fst::StdArc(graphemes.AddSymbol(std::string(1, letter)), phone, 1.0, state));
  }
  model.SetInputSymbols(&graphemes);
  model.SetOutputSymbols(&phonemes);
  return model;
}

}  // namespace demo_model
