/*
 * Loads a grapheme-to-phoneme model and finds pronunciations for words with it. The constructor
 * reads and checks the file, then normalizeModel sorts the arcs and derives the symbol pointers
 * and cluster tables that Phoneticize reads. Phoneticize composes the word's acceptor with the
 * model, lets the search fill a path filter, and turns the stored paths into results in the order
 * found, with weights normalised on request.
 */
#include "phonetisaurus_script.h"

#include <sys/stat.h>

#include <algorithm>
#include <cmath>
#include <exception>
#include <fstream>
#include <memory>
#include <stdexcept>

#include <fst/arcsort.h>
#include <fst/compose.h>

#include "error_line.h"
#include "fst_file_check.h"
#include "g2p_word_acceptor.h"
#include "m2m_path_filter.h"
#include "m2m_shortest_path.h"

PathData::PathData(float path_weight, const std::vector<float> &arc_weights,
                   const std::vector<int32_t> &input_labels,
                   const std::vector<int32_t> &output_labels,
                   const std::vector<int32_t> &unique_output_labels)
    : path_weight(path_weight),
      arc_weights(arc_weights),
      input_labels(input_labels),
      output_labels(output_labels),
      unique_output_labels(unique_output_labels) {}

namespace {

// The tropical-log sum of two costs: -log(exp(-a) + exp(-b)).
float LogSum(float a, float b) {
  // An infinite cost adds nothing. Returning early also avoids inf - inf, which would be NaN, when
  // both are infinite.
  if (std::isinf(a)) return b;
  if (std::isinf(b)) return a;
  const double low = std::min(a, b);
  // Factoring out the lower cost keeps the exponential at most 1. For a = 1 and b = 2 this is 1 -
  // log1p(exp(-1)), about 0.687.
  return static_cast<float>(low - std::log1p(std::exp(-std::fabs(static_cast<double>(a) - b))));
}

// Throws when an output cluster names a piece that is not a phoneme, which
// would otherwise put an unknown id into pronunciations.
void CheckOutputClusters(const PhonetisaurusScript &script, const std::string &model_path) {
  for (const auto &cluster : script.output_clusters) {
    for (int32_t member : cluster.second) {
      if (member < 0) {
        throw std::runtime_error("grapheme-to-phoneme model " + model_path + ": output symbol \"" +
                                 script.output_symbols->Find(cluster.first) +
                                 "\" has a cluster piece that is not an output symbol");
      }
    }
  }
}

}  // namespace

PhonetisaurusScript::PhonetisaurusScript(const std::string &model_path) {
  struct stat file_status;
  if (stat(model_path.c_str(), &file_status) != 0) throw std::exception();
  std::ifstream file(model_path, std::ios::binary);
  const speech_engine::FstFileFault fault = speech_engine::FindFstFileFault(file);
  if (fault.part != speech_engine::FstFileFault::kNone) {
    speech_engine::WriteErrorLine("grapheme-to-phoneme model " + model_path +
                                  " is malformed: " + fault.what);
    throw std::exception();
  }
  std::unique_ptr<fst::VectorFst<fst::StdArc>> model(
      fst::VectorFst<fst::StdArc>::Read(file, fst::FstReadOptions(model_path)));
  if (model == nullptr) throw std::exception();
  g2p_model = *model;
  // Copies of a VectorFst share their data until one is changed. Dropping this one leaves
  // g2p_model as sole owner, so the sort in normalizeModel need not duplicate the model.
  model.reset();
  if (g2p_model.InputSymbols() == nullptr) {
    throw std::runtime_error("grapheme-to-phoneme model " + model_path +
                             " has no input symbol table");
  }
  if (g2p_model.OutputSymbols() == nullptr) {
    throw std::runtime_error("grapheme-to-phoneme model " + model_path +
                             " has no output symbol table");
  }
  normalizeModel();
  CheckOutputClusters(*this, model_path);
}

void PhonetisaurusScript::normalizeModel() {
  // Composition matches the acceptor's output labels against the model's input labels and needs
  // one side sorted.
  fst::ArcSort(&g2p_model, fst::ILabelCompare<fst::StdArc>());
  input_symbols = g2p_model.InputSymbols();
  output_symbols = g2p_model.OutputSymbols();
  // Input clusters are looked up by members and output clusters by id, so the opposite maps are
  // scratch.
  ClusterMembersMap input_members;
  max_input_cluster = LoadClusters(*input_symbols, &input_members, &input_cluster_ids);
  ClusterIdMap output_ids;
  LoadClusters(*output_symbols, &output_clusters, &output_ids);
  excluded_labels = {0, 1, 2};
}

std::vector<PathData> PhonetisaurusScript::Phoneticize(const std::string &word, int32_t nbest,
                                                       int32_t beam, float threshold,
                                                       double pmass) const {
  using fst::StdArc;
  const std::vector<int32_t> ids = tokenize2ints(word, *input_symbols);
  fst::VectorFst<StdArc> acceptor;
  Entry2FSA(ids, &acceptor, max_input_cluster, input_cluster_ids);
  acceptor.SetInputSymbols(input_symbols);
  acceptor.SetOutputSymbols(input_symbols);

  fst::VectorFst<StdArc> composed;
  // The true trims states that lie on no complete path, so a word the model cannot read leaves an
  // empty FST and, in the end, no results.
  fst::Compose(acceptor, g2p_model, &composed, fst::ComposeOptions(true, fst::AUTO_FILTER));

  std::vector<fst::TropicalWeight> distances;
  fst::AnyArcFilter<StdArc> arc_filter;
  // The queue may order states by the weights in distances, so the search must be given this same
  // vector.
  fst::AutoQueue<int> queue(composed, &distances, arc_filter);
  M2MPathFilter<StdArc> filter(output_clusters, excluded_labels);
  const G2PShortestPathOptions options(&queue, arc_filter, nbest, false, false, fst::kShortestDelta,
                                       false, fst::TropicalWeight(threshold), fst::kNoStateId);
  fst::VectorFst<StdArc> tree;
  ShortestPathSpecialized(composed, &tree, &distances, &filter, static_cast<unsigned int>(beam),
                          options);

  const bool normalise = pmass < 99.0;
  // A starting cost of 99 adds only exp(-99) to the sum. Path weights 1 and 2 give a total of
  // about 0.687 and normalised weights of about 0.313 and 1.313.
  float total = 99.0f;
  float mass = 99.0f;
  if (normalise) {
    for (const auto &output : filter.ordered_outputs) {
      total = LogSum(total, filter.paths_by_output.at(output).path_weight);
    }
  }
  std::vector<PathData> results;
  for (const auto &output : filter.ordered_outputs) {
    const Path &path = filter.paths_by_output.at(output);
    float weight = path.path_weight;
    if (normalise) {
      weight -= total;
      mass = LogSum(mass, weight);
    }
    results.emplace_back(weight, path.arc_weights, path.input_labels, path.output_labels,
                         path.unique_output_labels);
    // Both are costs, so mass falls as probability gathers. With weights 1 and 2, mass is about
    // 0.313 after the first result and a pmass of 0.5 stops there; the result that crosses the
    // line is kept.
    if (normalise && pmass > mass) break;
  }
  return results;
}
