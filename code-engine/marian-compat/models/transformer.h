#pragma once

#include <deque>
#include <set>
#include <string>
#include <vector>

#include "common/definitions.h"
#include "common/options.h"
#include "data/corpus_base.h"
#include "graph/expression_graph.h"
#include "tensors/cpu/packed_gemm.h"
#include "tensors/matrix.h"

namespace marian {
namespace models {

// The "transformer" encoder-decoder at inference, computed on the CPU from
// the parameters of one graph. Construction reads the architecture options
// and checks that every parameter exists with its expected shape, throwing
// marian::InputError for the first that does not.
class Transformer {
public:
  // The encoder output of a batch as the decoder uses it: per decoder layer
  // the cross-attention keys and values of every real source position
  // (padding dropped), and each sentence's rows of them.
  struct Encoding {
    std::vector<Matrix> keys, values;  // [layer]: all sentences' rows, stacked
    std::vector<std::vector<std::vector<const float*>>> keyRows, valueRows;  // [layer][sentence]
  };

  // One hypothesis being decoded: its sentence and, per decoder layer, its
  // projected self-attention keys and values of every step so far (rows of
  // the state's step blocks).
  struct Row {
    size_t sentence{0};
    std::vector<std::vector<const float*>> keys, values;  // [layer][step]
  };

  struct DecoderState {
    Ptr<const Encoding> encoding;
    std::vector<Row> rows;
    size_t position{0};                                         // number of steps already taken
    Ptr<std::deque<Matrix>> blocks{New<std::deque<Matrix>>()};  // owns the step projections
  };

  // `paramPrefix` is the graph name-space of the model ("F0::").
  Transformer(Ptr<Options> options, Ptr<ExpressionGraph> graph, const std::string& paramPrefix);

  int targetVocabSize() const { return dimTrgVoc_; }

  // Encodes the source stream of a batch.
  Ptr<Encoding> encode(const data::SubBatch& source) const;

  // A state with one row per listed sentence, before the first step.
  DecoderState startState(Ptr<const Encoding> encoding, const std::vector<size_t>& sentences) const;
  // The rows `picks` of `state` (repeats allowed), in that order.
  static DecoderState select(const DecoderState& state, const std::vector<size_t>& picks);

  // Feeds each row its previous word (ignored at the first step, which takes
  // a zero embedding) and returns the logits [rows, V]. When `alignment` is
  // given, it receives per row the head-0 cross-attention weights of the
  // alignment layer over that row's source positions.
  Matrix step(DecoderState& state, const Words& previousWords,
              std::vector<std::vector<float>>* alignment) const;

  // Per sample of a (source, target) batch: the summed cross-entropy of the
  // target words, end-of-sentence included, and the number of those words.
  void crossEntropy(const data::CorpusBatch& batch, std::vector<float>& losses,
                    std::vector<float>& counts) const;

private:
  struct Attention {
    cpu::PackedMatrix wq, wk, wv, wo;
    const Matrix *bq, *bk, *bv, *bo;
  };
  struct Norm {
    const Matrix *scale, *bias;
  };
  struct SubLayer {
    std::string prefix;
    Norm pre{nullptr, nullptr};
    Norm post{nullptr, nullptr};
    cpu::PackedMatrix highwayW;
    const Matrix* highwayB{nullptr};
  };
  struct Ffn {
    SubLayer norms;
    std::vector<cpu::PackedMatrix> weights;
    std::vector<const Matrix*> biases;
  };
  struct EncoderLayer {
    SubLayer selfNorms;
    Attention self;
    Ffn ffn;
  };
  struct DecoderLayer {
    SubLayer selfNorms, contextNorms;
    Attention self, context;
    Ffn ffn;
  };

  // The architecture options needed only while the parameters are looked up.
  struct Architecture {
    int encDepth, decDepth, dimFfn, ffnDepth;
    bool tied, tiedSrc, tiedAll;
    std::vector<int> tiedLayers;  // parameter layer of each decoder layer; empty: its own
  };

  // Reads the architecture options, throwing marian::InputError at the first
  // one that is missing or names an architecture not supported here.
  Architecture readArchitecture(const Options& options);
  // Refuses sizes and processing operations the forward pass cannot run.
  void checkSizes(const Architecture& architecture) const;
  // Looks up the embeddings, the output layer and the embeddings' norms.
  void lookUpEmbeddings(const Architecture& architecture);
  // Looks up the parameters of every encoder and decoder layer.
  void lookUpLayers(const Architecture& architecture);

  const Matrix& param(const std::string& name, int rows, int cols) const;
  // The parameter as the right factor op(W) of products, packed and clipped.
  // Only the packed copy is to be kept: dropPackedParameters() frees the
  // graph's copies of what was packed since its last call.
  cpu::PackedMatrix packed(const std::string& name, int rows, int cols, bool transposed = false);
  void dropPackedParameters();
  SubLayer subLayer(const std::string& prefix);
  Attention attention(const std::string& prefix);
  Ffn ffnLayer(const std::string& prefix, const Architecture& architecture);

  Matrix embed(const Matrix& table, const Words& words, const std::vector<int>& positions,
               const std::vector<bool>& zero) const;
  Matrix preProcess(const SubLayer& layer, const Matrix& x, const std::string& ops) const;
  void postProcess(const SubLayer& layer, Matrix& y, const Matrix& x) const;
  Matrix feedForward(const Ffn& layer, const Matrix& x) const;
  // Multi-head attention of the query rows `q` (already pre-processed) over
  // per-row key and value blocks of projected rows; the result is
  // post-processed with the sub-layer input `x`.
  Matrix attend(const SubLayer& norms, const Attention& att, const Matrix& x, const Matrix& q,
                const std::vector<const float* const*>& keys,
                const std::vector<const float* const*>& values, const std::vector<int>& lengths,
                std::vector<std::vector<float>>* head0) const;
  Matrix logits(const Matrix& h) const;

  Ptr<Options> options_;
  Ptr<ExpressionGraph> graph_;
  std::string prefix_;
  int dimEmb_, heads_, dimSrcVoc_, dimTrgVoc_;
  std::string ffnActivation_, preOps_, postOps_, embOps_;
  bool noProjection_;
  int alignmentLayer_;
  float clip_;
  const Matrix *srcEmb_, *trgEmb_, *outB_;
  cpu::PackedMatrix outW_;  // [D, V]
  SubLayer srcEmbNorms_, trgEmbNorms_;
  std::vector<EncoderLayer> encoder_;
  std::vector<DecoderLayer> decoder_;
  std::set<std::string> packedNames_;  // packed, still in the graph
};

}  // namespace models
}  // namespace marian
