#ifndef SPEECH_ENGINE_SERVER_SRC_G2P_M2M_PATH_FILTER_H_
#define SPEECH_ENGINE_SERVER_SRC_G2P_M2M_PATH_FILTER_H_

#include <cstdint>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "g2p_symbol_clusters.h"

// A path of the composed word-by-model FST as the search rebuilds it.
struct Path {
  Path() = default;
  Path(const Path &other) = default;

  float path_weight = 0;  // sum of arc_weights
  std::vector<float> arc_weights;
  std::vector<int32_t> input_labels;
  std::vector<int32_t> output_labels;
  // The pronunciation: the phoneme members of each output label, ids 0 to 2
  // left out.
  std::vector<int32_t> unique_output_labels;
};

// Collects complete paths, keeping the first path found for each distinct
// pronunciation. Holds references to the decoder's tables, which must outlive
// it.
template <class Arc>
class M2MPathFilter {
 public:
  M2MPathFilter(const ClusterMembersMap &output_clusters,
                const std::unordered_set<int32_t> &excluded_labels)
      : output_clusters(output_clusters), excluded_labels(excluded_labels) {}

  // Appends `arc` to `path`. An epsilon arc of weight 0 leaves it unchanged.
  void Extend(Path *path, const Arc &arc) const {
    const float weight = arc.weight.Value();
    if (arc.ilabel == 0 && arc.olabel == 0 && weight == 0) return;
    const auto members = output_clusters.find(arc.olabel);
    if (members != output_clusters.end()) {
      for (int32_t phoneme : members->second) {
        if (excluded_labels.count(phoneme) == 0) {
          path->unique_output_labels.push_back(phoneme);
        }
      }
    }
    path->input_labels.push_back(arc.ilabel);
    path->output_labels.push_back(arc.olabel);
    path->arc_weights.push_back(weight);
    path->path_weight += weight;
  }

  std::unordered_map<std::vector<int32_t>, Path, VectorIntHash> paths_by_output;
  std::vector<std::vector<int32_t>> ordered_outputs;  // in order found
  const ClusterMembersMap &output_clusters;
  const std::unordered_set<int32_t> &excluded_labels;
};

#endif  // SPEECH_ENGINE_SERVER_SRC_G2P_M2M_PATH_FILTER_H_
