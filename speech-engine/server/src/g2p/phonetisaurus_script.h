#ifndef SPEECH_ENGINE_SERVER_SRC_G2P_PHONETISAURUS_SCRIPT_H_
#define SPEECH_ENGINE_SERVER_SRC_G2P_PHONETISAURUS_SCRIPT_H_

#include <cstdint>
#include <string>
#include <unordered_set>
#include <vector>

#include <fst/symbol-table.h>
#include <fst/vector-fst.h>

#include "g2p_symbol_clusters.h"

// One pronunciation found for a word, with the path that gave it.
struct PathData {
  PathData(float path_weight, const std::vector<float> &arc_weights,
           const std::vector<int32_t> &input_labels, const std::vector<int32_t> &output_labels,
           const std::vector<int32_t> &unique_output_labels);
  PathData(const PathData &other) = default;

  float path_weight;  // path cost, normalised over the results when asked
  std::vector<float> arc_weights;
  std::vector<int32_t> input_labels;
  std::vector<int32_t> output_labels;
  std::vector<int32_t> unique_output_labels;  // phoneme ids, 0 to 2 left out
};

// Decoder over a grapheme-to-phoneme model: a vector FST of standard arcs
// whose input labels are graphemes and output labels phonemes, both symbol
// tables included. Read-only after construction, so Phoneticize may run on
// several threads at once.
class PhonetisaurusScript {
 public:
  // Loads the model at `model_path`. Throws std::exception when the file
  // cannot be examined or is not a vector FST of standard arcs (after an
  // error line naming the file when its lengths and counts do not fit in
  // it, before anything is allocated for them), and
  // std::runtime_error naming the file when the model lacks a symbol table
  // or an output cluster names a piece that is not a phoneme.
  explicit PhonetisaurusScript(const std::string &model_path);
  PhonetisaurusScript(const PhonetisaurusScript &) = delete;
  PhonetisaurusScript &operator=(const PhonetisaurusScript &) = delete;

  // Sorts the model's arcs by input label and reads its clusters. Called by
  // the constructor; REQUIRES: the model has both symbol tables.
  void normalizeModel();

  // Up to `nbest` distinct pronunciations of `word`, best first. `beam`
  // bounds the expansions of one state and the complete paths examined;
  // paths costing more than `threshold` above the best are pruned. When
  // `pmass` is below 99 the weights are normalised over the results and the
  // list stops once their mass exceeds `pmass`. Characters that are not
  // graphemes are skipped; a word with no path gives an empty list. Throws
  // the UTF-8 library's exceptions on invalid UTF-8.
  std::vector<PathData> Phoneticize(const std::string &word, int32_t nbest, int32_t beam,
                                    float threshold, double pmass) const;

  const fst::SymbolTable *input_symbols = nullptr;   // owned by g2p_model
  const fst::SymbolTable *output_symbols = nullptr;  // owned by g2p_model
  fst::VectorFst<fst::StdArc> g2p_model;             // arcs sorted by input label
  ClusterIdMap input_cluster_ids;                    // grapheme runs -> cluster id
  ClusterMembersMap output_clusters;                 // phoneme id -> member phonemes
  int32_t max_input_cluster = 1;
  std::unordered_set<int32_t> excluded_labels;
};

#endif  // SPEECH_ENGINE_SERVER_SRC_G2P_PHONETISAURUS_SCRIPT_H_
