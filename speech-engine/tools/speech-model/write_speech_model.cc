/*
 * Writes the model files below one root by calling their writers in turn. No result passes between
 * the calls: the files agree because the writers get the same spec, from which WriteFinalMdl and
 * WriteHclg each rebuild the transition model.
 */
#include "model_writers.h"

namespace speech_model {

void WriteSpeechModel(const SpeechModelSpec &spec, const WriteOptions &options) {
  WriteNontermPhonesOffset(spec, options);
  WriteLdaMatrix(spec, options);
  WriteGlobalCmvnStats(spec, options);
  WriteDiagUbm(spec, options);
  WriteIvectorExtractor(spec, options);
  WriteFinalMdl(spec, options);
  WriteHclg(spec, options);
  WriteWords(spec, options);
  WriteDecodingConstArpa(spec, options);
  WriteFinalConstArpa(spec, options);
  // The grapheme-to-phoneme model's writer ("/g2p/model.fst") comes here.
  WriteTree(spec, options);
  WriteDisambig(spec, options);
  WriteLexicon(spec, options);
  WriteLeftContextPhones(spec, options);
  WritePhones(spec, options);
}

}  // namespace speech_model
