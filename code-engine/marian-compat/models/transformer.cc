/*
 * Runs transformer encoder-decoder inference on the CPU with parameters taken from an
 * ExpressionGraph. The constructor reads and checks the options, then looks up the weights,
 * packing those used in matrix products and dropping their originals from the graph. encode()
 * turns a source batch into keys and values for each decoder layer; startState() and step() then
 * decode one word at a time from them, with select() picking rows between steps, while
 * crossEntropy() scores given targets in one pass. Sentences are laid end to end without padding,
 * and attention finds the rows of each through pointer arrays and lengths.
 */
#include "models/transformer.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <stdexcept>

#include "common/logging.h"
#include "tensors/cpu/ops.h"
#include "tensors/cpu/vector_clones.h"

namespace marian {
namespace models {
namespace {

// Rejects any letter outside the allowed set, since the loops that apply operations silently skip
// letters they do not handle. The letter 'd' is accepted and has no effect here.
void checkOps(const std::string& ops, const std::string& allowed) {
  for (char op : ops)
    INPUT_ERROR_IF(allowed.find(op) == std::string::npos, "Unknown pre-processing operation '{}'",
                   op);
}

// Sinusoid position signal of width D at position p: sines in the first
// half, cosines in the second, computed in float as the trained model saw it.
void addPositionSignal(float* row, int dimEmb, int position) {
  float numTimescales = (float)dimEmb / 2;
  float logTimescaleIncrement = std::log(10000.f) / (numTimescales - 1.f);
  for (int i = 0; i < numTimescales; ++i) {
    // With dimEmb 4 there are two timescales, and v is position for i = 0 and position / 10000 for
    // i = 1. The row then gains sin(p), sin(p / 10000), cos(p), cos(p / 10000). Position 0 adds 0
    // to the first half and 1 to the second.
    float v = position * std::exp(i * -logTimescaleIncrement);
    row[i] += std::sin(v);
    row[(int)numTimescales + i] += std::cos(v);
  }
}

// Dot product with eight partial sums, so that it vectorizes; inlined into
// each clone of its caller.
inline __attribute__((always_inline)) float dot(const float* a, const float* b, int n) {
  float partial[8] = {0, 0, 0, 0, 0, 0, 0, 0};
  int i = 0;
  for (; i + 8 <= n; i += 8)
    for (int lane = 0; lane < 8; ++lane) partial[lane] += a[i + lane] * b[i + lane];
  // The partial sums are added in a fixed pairwise order, and the remaining elements follow one by
  // one. For n = 20, two blocks of eight are summed in lanes and the last four in the tail loop.
  float sum = ((partial[0] + partial[1]) + (partial[2] + partial[3])) +
              ((partial[4] + partial[5]) + (partial[6] + partial[7]));
  for (; i < n; ++i) sum += a[i] * b[i];
  return sum;
}

// One query row attending over m keys and values (rows of D floats), per
// head. Each key and value row is read once for all heads.
// Copies of the m rows of dim floats, clipped to [-clip, clip], kept in
// storage; returns pointers to them.
const float* const* clippedRows(const float* const* rows, int m, int dim, float clip,
                                std::vector<float>& storage, std::vector<const float*>& pointers) {
  // Both buffers get their final size before any row address is taken, because a later resize
  // could move them. The returned pointers hold until the next call with the same storage.
  storage.resize((size_t)m * dim);
  pointers.resize(m);
  for (int j = 0; j < m; ++j) {
    float* row = storage.data() + (size_t)j * dim;
    for (int c = 0; c < dim; ++c) row[c] = std::max(-clip, std::min(clip, rows[j][c]));
    pointers[j] = row;
  }
  return pointers.data();
}

// Computes one output row of multi-head attention: scores of the query against m keys, a softmax
// per head, then the weighted sum of the values. Head h owns columns h * dimHead up to (h + 1) *
// dimHead, so with dimModel 8 and 2 heads, head 1 reads and writes columns 4 to 7. With m = 0 the
// output is all zeros and head0 is left as it was.
ORVANE_VECTOR_CLONES void attendRow(const float* q, const float* const* keys,
                                    const float* const* values, int m, int dimModel, int heads,
                                    float clip, float* out, std::vector<float>* head0) {
  // With clip-gemm both inputs of the score and of the value product are
  // clipped; the attention weights reported stay the softmax's own.
  thread_local std::vector<float> clippedQuery, clippedKeys, clippedValues;
  // Query, keys and values need separate buffers since all three are in use at once. Being
  // thread_local, they keep their allocation between rows and are not shared by concurrent
  // workers.
  thread_local std::vector<const float*> queryRow, keyRows, valueRows;
  if (clip != 0.f) {
    q = clippedRows(&q, 1, dimModel, clip, clippedQuery, queryRow)[0];
    keys = clippedRows(keys, m, dimModel, clip, clippedKeys, keyRows);
    values = clippedRows(values, m, dimModel, clip, clippedValues, valueRows);
  }
  int dimHead = dimModel / heads;
  // Dividing by the square root of the head size keeps scores from growing with it; a head of 4
  // columns gives a factor of 0.5.
  float scale = 1.0f / std::sqrt((float)dimHead);
  thread_local std::vector<float> weights;  // [heads, m]
  weights.resize((size_t)heads * m);
  for (int j = 0; j < m; ++j)
    for (int h = 0; h < heads; ++h)
      weights[(size_t)h * m + j] =
          dot(q + (size_t)h * dimHead, keys[j] + (size_t)h * dimHead, dimHead) * scale;
  for (int h = 0; h < heads && m > 0; ++h) cpu::softmaxInPlace(weights.data() + (size_t)h * m, m);
  for (int c = 0; c < dimModel; ++c) out[c] = 0.f;
  for (int j = 0; j < m; ++j) {
    const float* v = values[j];
    for (int h = 0; h < heads; ++h) {
      float w = weights[(size_t)h * m + j];
      // Clipping a copy here leaves the stored weights untouched, and those are what head0
      // receives below.
      if (clip != 0.f) w = std::max(-clip, std::min(clip, w));
      for (int c = h * dimHead; c < (h + 1) * dimHead; ++c) out[c] += w * v[c];
    }
  }
  // Weights are stored head after head, so the first m entries are those of head 0.
  if (head0 && m > 0) head0->assign(weights.begin(), weights.begin() + m);
}

std::vector<const float*> rowPointers(const Matrix& m, int start, int count) {
  // The pointers lead into the matrix's own buffer, so the matrix must outlive them and must not
  // be resized while they are in use.
  std::vector<const float*> rows(count);
  for (int i = 0; i < count; ++i) rows[i] = m.row(start + i);
  return rows;
}

// Real (unmasked) word count of sentence i of a sub-batch.
int sentenceLength(const data::SubBatch& sub, size_t i) {
  // Callers read positions 0 up to this count, which relies on the real words of a sentence coming
  // before its padding.
  int length = 0;
  for (size_t k = 0; k < sub.batchWidth(); ++k) length += sub.mask()[sub.locate(i, k)] != 0;
  return length;
}

}  // namespace

// The order matters: sizes are checked before any lookup uses them, and the embeddings are
// resolved before the layers. Dropping packed originals after each stage keeps peak memory low.
// Since dropping changes the graph's parameters, no other graph may share them while a model is
// being built; sharing can start afterwards.
Transformer::Transformer(Ptr<Options> options, Ptr<ExpressionGraph> graph,
                         const std::string& paramPrefix)
    : options_(options), graph_(graph), prefix_(paramPrefix) {
  Architecture architecture = readArchitecture(*options);
  checkSizes(architecture);
  // The clip value is read once and used for packing as well as for later products, so it must be
  // set on the backend before the model is built. Later changes there do not reach this model.
  clip_ = graph->getBackend()->getClip();
  lookUpEmbeddings(architecture);
  dropPackedParameters();
  lookUpLayers(architecture);
  dropPackedParameters();
}

// Values needed while computing go into members, whereas those that only shape the construction,
// such as depths and tying, are returned in Architecture. Most sizes are not validated here but in
// checkSizes().
Transformer::Architecture Transformer::readArchitecture(const Options& options) {
  Architecture architecture;
  auto type = options.get<std::string>("type");
  INPUT_ERROR_IF(type != "transformer",
                 "Model type '{}' is not supported; only 'transformer' models run here", type);
  auto dimVocabs = options.get<std::vector<int>>("dim-vocabs");
  INPUT_ERROR_IF(dimVocabs.size() < 2, "Option 'dim-vocabs' needs a source and a target size");
  // The first entry is the source vocabulary and the second the target; further entries are
  // ignored.
  dimSrcVoc_ = dimVocabs[0];
  dimTrgVoc_ = dimVocabs[1];
  dimEmb_ = options.get<int>("dim-emb");
  architecture.encDepth = options.get<int>("enc-depth");
  architecture.decDepth = options.get<int>("dec-depth");
  heads_ = options.get<int>("transformer-heads");
  architecture.dimFfn = options.get<int>("transformer-dim-ffn");
  architecture.ffnDepth = options.get<int>("transformer-ffn-depth");
  ffnActivation_ = options.get<std::string>("transformer-ffn-activation");
  preOps_ = options.get<std::string>("transformer-preprocess");
  postOps_ = options.get<std::string>("transformer-postprocess");
  embOps_ = options.get<std::string>("transformer-postprocess-emb");
  noProjection_ = options.get<bool>("transformer-no-projection");
  architecture.tied = options.get<bool>("tied-embeddings");
  architecture.tiedSrc = options.get<bool>("tied-embeddings-src");
  architecture.tiedAll = options.get<bool>("tied-embeddings-all");
  options.get<std::vector<std::string>>("vocabs");

  auto autoreg = options.get<std::string>("transformer-decoder-autoreg", "self-attention");
  INPUT_ERROR_IF(
      autoreg == "average-attention" || autoreg == "rnn",
      "Auto-regressive layer type '{}' is not supported; only self-attention decoders run here",
      autoreg);
  INPUT_ERROR_IF(autoreg != "self-attention",
                 "Unknown auto-regressive layer type in transformer decoder {}", autoreg);
  // Entry l - 1 names the layer whose parameters decoder layer l uses, so a non-empty list needs
  // one entry per decoder layer.
  architecture.tiedLayers = options.get<std::vector<int>>("transformer-tied-layers", {});
  INPUT_ERROR_IF(!architecture.tiedLayers.empty() &&
                     (int)architecture.tiedLayers.size() != architecture.decDepth,
                 "Specified layer tying for {} layers, but decoder has {} layers",
                 architecture.tiedLayers.size(), architecture.decDepth);
  auto alignmentLayer = options.get<std::string>("transformer-guided-alignment-layer", "last");
  try {
    // Layers count from 1, so "last" in a decoder of 6 layers becomes 6, which step() compares
    // with its index plus one.
    alignmentLayer_ = alignmentLayer == "last" ? architecture.decDepth : std::stoi(alignmentLayer);
  } catch (const std::logic_error&) {  // not a number, or out of range
    INPUT_ERROR(
        "Option 'transformer-guided-alignment-layer' must be 'last' or a layer number, "
        "got '{}'",
        alignmentLayer);
  }
  INPUT_ERROR_IF(alignmentLayer_ > architecture.decDepth,
                 "Chosen layer for guided attention ({}) larger than number of layers ({})",
                 alignmentLayer_, architecture.decDepth);
  INPUT_ERROR_IF(options.get<bool>("transformer-train-positions", false),
                 "Trained position embeddings are not supported");
  return architecture;
}

void Transformer::checkSizes(const Architecture& architecture) const {
  // The position signal fills one half with sines and the other with cosines, so the width must be
  // even.
  INPUT_ERROR_IF(dimEmb_ <= 0 || dimEmb_ % 2 != 0,
                 "Option 'dim-emb' must be even and positive, got {}", dimEmb_);
  // Heads split the columns evenly; with a remainder, attendRow() would leave the last columns at
  // zero.
  INPUT_ERROR_IF(heads_ <= 0 || dimEmb_ % heads_ != 0,
                 "Option 'dim-emb' ({}) must be a multiple of 'transformer-heads' ({})", dimEmb_,
                 heads_);
  INPUT_ERROR_IF(architecture.ffnDepth < 1, "Filter depth {} is smaller than 1",
                 architecture.ffnDepth);
  INPUT_ERROR_IF(architecture.dimFfn <= 0, "Option 'transformer-dim-ffn' must be positive, got {}",
                 architecture.dimFfn);
  // An activation is applied only between filter layers, so with a depth of 1 its name is never
  // used and is not checked.
  INPUT_ERROR_IF(architecture.ffnDepth > 1 && !cpu::isActivationName(ffnActivation_),
                 "Invalid activation name '{}'", ffnActivation_);
  checkOps(preOps_, "dn");
  checkOps(embOps_, "dn");
  checkOps(postOps_, "danh");
}

void Transformer::lookUpEmbeddings(const Architecture& architecture) {
  // With either option, source and target embeddings are the same tensor. param() checks it
  // against both vocabulary sizes, so these must be equal.
  bool sharedEmbedding = architecture.tiedSrc || architecture.tiedAll;
  std::string srcEmbName = sharedEmbedding ? "Wemb" : "encoder_Wemb";
  std::string trgEmbName = sharedEmbedding ? "Wemb" : "decoder_Wemb";
  srcEmb_ = &param(srcEmbName, dimSrcVoc_, dimEmb_);
  trgEmb_ = &param(trgEmbName, dimTrgVoc_, dimEmb_);
  if (architecture.tied || architecture.tiedAll) {
    // The embedding table is also read row by row: the graph keeps it.
    outW_ = cpu::PackedMatrix(*trgEmb_, true, clip_);
  } else if (graph_->hasParameter(prefix_ + "decoder_ff_logit_out_Wt")) {
    // Both this table and a tied one are stored as [vocabulary, dimEmb] and packed transposed,
    // giving the [dimEmb, vocabulary] shape that logits() multiplies by. The plain "W" form below
    // already has that shape.
    outW_ = packed("decoder_ff_logit_out_Wt", dimTrgVoc_, dimEmb_, true);
  } else {
    outW_ = packed("decoder_ff_logit_out_W", dimEmb_, dimTrgVoc_);
  }
  outB_ = &param("decoder_ff_logit_out_b", 1, dimTrgVoc_);

  // Embedding post-processing uses the pre-processing parameter names.
  srcEmbNorms_.prefix = "encoder_emb";
  // These prefixes are not used for lookups here; the parameters are named in full, and only the
  // pre-processing pair is filled because embOps_ runs through preProcess().
  trgEmbNorms_.prefix = "decoder_emb";
  if (embOps_.find('n') != std::string::npos) {
    srcEmbNorms_.pre = {&param("encoder_emb_ln_scale_pre", 1, dimEmb_),
                        &param("encoder_emb_ln_bias_pre", 1, dimEmb_)};
    trgEmbNorms_.pre = {&param("decoder_emb_ln_scale_pre", 1, dimEmb_),
                        &param("decoder_emb_ln_bias_pre", 1, dimEmb_)};
  }
}

void Transformer::lookUpLayers(const Architecture& architecture) {
  for (int l = 1; l <= architecture.encDepth; ++l) {
    std::string prefix = "encoder_l" + std::to_string(l);
    encoder_.push_back({subLayer(prefix + "_self_Wo"), attention(prefix + "_self"),
                        ffnLayer(prefix + "_ffn", architecture)});
    // Dropping after each layer means that at most one layer's weights exist both packed and
    // unpacked at a time.
    dropPackedParameters();
  }
  // Tied decoder layers share the one packed copy of their parameter layer.
  std::map<int, size_t> builtLayerOfParams;
  for (int l = 1; l <= architecture.decDepth; ++l) {
    int paramLayer = architecture.tiedLayers.empty() ? l : architecture.tiedLayers[l - 1];
    auto built = builtLayerOfParams.find(paramLayer);
    // With tied layers {1, 1, 2}, layer 1 builds from "decoder_l1", layer 2 copies decoder_[0],
    // and layer 3 builds from "decoder_l2". Building a repeated layer again would fail, as its
    // original weights have already been dropped from the graph.
    if (built != builtLayerOfParams.end()) {
      DecoderLayer shared = decoder_[built->second];
      decoder_.push_back(std::move(shared));
      continue;
    }
    builtLayerOfParams[paramLayer] = decoder_.size();
    std::string prefix = "decoder_l" + std::to_string(paramLayer);
    decoder_.push_back({subLayer(prefix + "_self_Wo"), subLayer(prefix + "_context_Wo"),
                        attention(prefix + "_self"), attention(prefix + "_context"),
                        ffnLayer(prefix + "_ffn", architecture)});
    dropPackedParameters();
  }
}

const Matrix& Transformer::param(const std::string& name, int rows, int cols) const {
  return graph_->param(prefix_ + name, rows, cols);
}

void Transformer::dropPackedParameters() {
  // Only matrices packed through packed() are recorded here. Biases, norms and embedding tables
  // are kept as pointers into the graph, so they must stay there; erasing other entries does not
  // move them.
  for (const std::string& name : packedNames_) graph_->dropParameter(prefix_ + name);
  packedNames_.clear();
}

cpu::PackedMatrix Transformer::packed(const std::string& name, int rows, int cols,
                                      bool transposed) {
  // The name is recorded rather than dropped at once, because the original must exist until
  // PackedMatrix has been built from it.
  packedNames_.insert(name);
  return cpu::PackedMatrix(param(name, rows, cols), transposed, clip_);
}

Transformer::SubLayer Transformer::subLayer(const std::string& prefix) {
  SubLayer layer;
  layer.prefix = prefix;
  // Norm and highway parameters are looked up only when the operation strings use them, so a model
  // without them need not contain such tensors. For prefix "encoder_l1_self_Wo" the names are
  // "encoder_l1_self_Wo_ln_scale_pre" and so on.
  if (preOps_.find('n') != std::string::npos)
    layer.pre = {&param(prefix + "_ln_scale_pre", 1, dimEmb_),
                 &param(prefix + "_ln_bias_pre", 1, dimEmb_)};
  if (postOps_.find('n') != std::string::npos)
    layer.post = {&param(prefix + "_ln_scale", 1, dimEmb_),
                  &param(prefix + "_ln_bias", 1, dimEmb_)};
  if (postOps_.find('h') != std::string::npos) {
    layer.highwayW = packed(prefix + "_Wh", dimEmb_, dimEmb_);
    layer.highwayB = &param(prefix + "_bh", 1, dimEmb_);
  }
  return layer;
}

Transformer::Attention Transformer::attention(const std::string& prefix) {
  Attention att{};
  att.wq = packed(prefix + "_Wq", dimEmb_, dimEmb_);
  att.bq = &param(prefix + "_bq", 1, dimEmb_);
  att.wk = packed(prefix + "_Wk", dimEmb_, dimEmb_);
  att.bk = &param(prefix + "_bk", 1, dimEmb_);
  att.wv = packed(prefix + "_Wv", dimEmb_, dimEmb_);
  att.bv = &param(prefix + "_bv", 1, dimEmb_);
  // Without the output projection, wo stays unpacked and bo null; attend() tests the same flag
  // before it uses them.
  if (!noProjection_) {
    att.wo = packed(prefix + "_Wo", dimEmb_, dimEmb_);
    att.bo = &param(prefix + "_bo", 1, dimEmb_);
  }
  return att;
}

Transformer::Ffn Transformer::ffnLayer(const std::string& prefix,
                                       const Architecture& architecture) {
  Ffn layer;
  // The suffix is doubled on purpose for the norms: prefix "encoder_l1_ffn" gives
  // "encoder_l1_ffn_ffn_ln_scale_pre", while the weights are "encoder_l1_ffn_W1" and onwards.
  layer.norms = subLayer(prefix + "_ffn");
  for (int i = 1; i <= architecture.ffnDepth; ++i) {
    // The first matrix starts from dimEmb and the last returns to it, with dimFfn in between.
    // Depth 2 gives [dimEmb, dimFfn] and [dimFfn, dimEmb]; depth 1 gives a single [dimEmb, dimEmb]
    // matrix.
    int in = i == 1 ? dimEmb_ : architecture.dimFfn;
    int out = i == architecture.ffnDepth ? dimEmb_ : architecture.dimFfn;
    layer.weights.push_back(packed(prefix + "_W" + std::to_string(i), in, out));
    layer.biases.push_back(&param(prefix + "_b" + std::to_string(i), 1, out));
  }
  return layer;
}

// The vectors positions and zero must have one entry per word. Rows flagged zero skip the table
// lookup and hold just the position signal, which is how the start of a target sentence is
// represented.
Matrix Transformer::embed(const Matrix& table, const Words& words,
                          const std::vector<int>& positions, const std::vector<bool>& zero) const {
  Matrix x((int)words.size(), dimEmb_);
  // Embeddings are scaled by the square root of their width, 16 for a width of 256, before the
  // unscaled position signal is added.
  float scale = std::sqrt((float)dimEmb_);
  for (int r = 0; r < x.rows; ++r) {
    float* row = x.row(r);
    if (!zero[r]) {
      WordIndex id = words[r].toWordIndex();
      ABORT_IF(id >= (WordIndex)table.rows, "Word id {} is outside the embedding table of {} rows",
               id, table.rows);
      const float* e = table.row((int)id);
      for (int c = 0; c < dimEmb_; ++c) row[c] = scale * e[c];
    }
    addPositionSignal(row, dimEmb_, positions[r]);
  }
  return x;
}

Matrix Transformer::preProcess(const SubLayer& layer, const Matrix& x,
                               const std::string& ops) const {
  // The copy leaves x intact, since callers still need it as the residual input of postProcess().
  Matrix y = x;
  for (char op : ops)
    if (op == 'n') cpu::layerNormInPlace(y, *layer.pre.scale, *layer.pre.bias, 1e-6f);
  return y;
}

void Transformer::postProcess(const SubLayer& layer, Matrix& y, const Matrix& x) const {
  // Operations run in the order of the string, so "an" adds the residual and then normalizes,
  // while "na" does the reverse. Here x must be the sub-layer's input from before pre-processing.
  for (char op : postOps_) {
    if (op == 'a') {
      cpu::addInPlace(y, x);
    } else if (op == 'n') {
      cpu::layerNormInPlace(y, *layer.post.scale, *layer.post.bias, 1e-6f);
    } else if (op == 'h') {
      Matrix t = cpu::affine(x, layer.highwayW, layer.highwayB, clip_);
      for (size_t i = 0; i < y.data.size(); ++i) {
        // The gate is computed from the input and mixes output with input: a gate of 0.75 with y =
        // 2 and x = 4 gives 1.5 + 1 = 2.5.
        float gate = cpu::sigmoid(t.data[i]);
        y.data[i] = gate * y.data[i] + (1.f - gate) * x.data[i];
      }
    }
  }
}

Matrix Transformer::feedForward(const Ffn& layer, const Matrix& x) const {
  Matrix y = preProcess(layer.norms, x, preOps_);
  for (size_t i = 0; i < layer.weights.size(); ++i) {
    y = cpu::affine(y, layer.weights[i], layer.biases[i], clip_);
    // The last matrix has no activation after it, so the block's output is not confined to the
    // activation's range.
    if (i + 1 < layer.weights.size()) cpu::activateInPlace(y, ffnActivation_);
  }
  postProcess(layer.norms, y, x);
  return y;
}

// Attends row by row: row r of q looks at lengths[r] keys and values found through keys[r] and
// values[r]. Masking is done entirely by those pointers and lengths, so callers decide whether a
// row sees a whole sentence or only a prefix. The residual x is separate from q, which has been
// pre-processed.
Matrix Transformer::attend(const SubLayer& norms, const Attention& att, const Matrix& x,
                           const Matrix& q, const std::vector<const float* const*>& keys,
                           const std::vector<const float* const*>& values,
                           const std::vector<int>& lengths,
                           std::vector<std::vector<float>>* head0) const {
  Matrix queries = cpu::affine(q, att.wq, att.bq, clip_);
  Matrix out(x.rows, dimEmb_);
  if (head0) head0->assign(x.rows, {});
  for (int r = 0; r < x.rows; ++r)
    attendRow(queries.row(r), keys[r], values[r], lengths[r], dimEmb_, heads_, clip_, out.row(r),
              head0 ? &(*head0)[r] : nullptr);
  if (!noProjection_) out = cpu::affine(out, att.wo, att.bo, clip_);
  postProcess(norms, out, x);
  return out;
}

Matrix Transformer::logits(const Matrix& h) const { return cpu::affine(h, outW_, outB_, clip_); }

Ptr<Transformer::Encoding> Transformer::encode(const data::SubBatch& source) const {
  size_t batchSize = source.batchSize();
  std::vector<int> lengths(batchSize), offsets(batchSize);
  Words words;
  std::vector<int> positions;
  for (size_t i = 0; i < batchSize; ++i) {
    // Sentences of 3 and 2 words get offsets 0 and 3 and fill rows 0 to 4, so no computation is
    // spent on padding.
    offsets[i] = (int)words.size();
    lengths[i] = sentenceLength(source, i);
    for (int k = 0; k < lengths[i]; ++k) {
      words.push_back(source.data()[source.locate(i, k)]);
      positions.push_back(k);
    }
  }
  Matrix x = embed(*srcEmb_, words, positions, std::vector<bool>(words.size(), false));
  x = preProcess(srcEmbNorms_, x, embOps_);

  std::vector<const float*const*> keyRows(words.size()), valueRows(words.size());
  std::vector<int> keyLengths(words.size());
  for (const auto& layer : encoder_) {
    Matrix q = preProcess(layer.selfNorms, x, preOps_);
    // Keys and values come from x itself, and only the queries from the pre-processed q. The
    // decoder's self-attention does the same, and the two must match the trained model.
    Matrix k = cpu::affine(x, layer.self.wk, layer.self.bk, clip_);
    Matrix v = cpu::affine(x, layer.self.wv, layer.self.bv, clip_);
    auto kRows = rowPointers(k, 0, k.rows), vRows = rowPointers(v, 0, v.rows);
    for (size_t i = 0; i < batchSize; ++i) {
      for (int t = 0; t < lengths[i]; ++t) {
        // Each word of sentence i gets the same window, its whole sentence, so no row can attend
        // across a sentence boundary.
        keyRows[offsets[i] + t] = kRows.data() + offsets[i];
        valueRows[offsets[i] + t] = vRows.data() + offsets[i];
        keyLengths[offsets[i] + t] = lengths[i];
      }
    }
    x = attend(layer.selfNorms, layer.self, x, q, keyRows, valueRows, keyLengths, nullptr);
    x = feedForward(layer.ffn, x);
  }

  auto encoding = New<Encoding>();
  // Context keys and values depend only on the source, so they are computed once per decoder layer
  // and reused by every step().
  for (const auto& layer : decoder_) {
    encoding->keys.push_back(cpu::affine(x, layer.context.wk, layer.context.bk, clip_));
    encoding->values.push_back(cpu::affine(x, layer.context.wv, layer.context.bv, clip_));
    encoding->keyRows.emplace_back();
    encoding->valueRows.emplace_back();
    for (size_t i = 0; i < batchSize; ++i) {
      // Pointers are taken from the matrix stored in the encoding, not from a local one, so they
      // last as long as the encoding, which each DecoderState holds on to.
      encoding->keyRows.back().push_back(
          rowPointers(encoding->keys.back(), offsets[i], lengths[i]));
      encoding->valueRows.back().push_back(
          rowPointers(encoding->values.back(), offsets[i], lengths[i]));
    }
  }
  return encoding;
}

Transformer::DecoderState Transformer::startState(Ptr<const Encoding> encoding,
                                                  const std::vector<size_t>& sentences) const {
  DecoderState state;
  state.encoding = encoding;
  // A sentence may be listed more than once, for example once per hypothesis; its rows then share
  // the encoding but collect their own self-attention history.
  for (size_t sentence : sentences) {
    Row row;
    row.sentence = sentence;
    row.keys.resize(decoder_.size());
    row.values.resize(decoder_.size());
    state.rows.push_back(std::move(row));
  }
  return state;
}

Transformer::DecoderState Transformer::select(const DecoderState& state,
                                              const std::vector<size_t>& picks) {
  DecoderState selected;
  selected.encoding = state.encoding;
  selected.position = state.position;
  // The key and value blocks are shared, not copied; a picked row copies only its lists of
  // pointers into them. Picking a row twice therefore gives two histories with a common past that
  // grow apart in later steps.
  selected.blocks = state.blocks;
  for (size_t pick : picks) selected.rows.push_back(state.rows[pick]);
  return selected;
}

// Advances each row by one word and returns its scores over the target vocabulary. previousWords
// needs one entry per row even at position 0, where the words themselves are ignored in favour of
// zero embeddings. Only the new position is computed; earlier keys and values come from the state.
Matrix Transformer::step(DecoderState& state, const Words& previousWords,
                         std::vector<std::vector<float>>* alignment) const {
  size_t rows = state.rows.size();
  Matrix x = embed(*trgEmb_, previousWords, std::vector<int>(rows, (int)state.position),
                   std::vector<bool>(rows, state.position == 0));
  x = preProcess(trgEmbNorms_, x, embOps_);

  std::vector<const float*const*> keyRows(rows), valueRows(rows);
  std::vector<int> keyLengths(rows);
  for (size_t l = 0; l < decoder_.size(); ++l) {
    const auto& layer = decoder_[l];
    Matrix q = preProcess(layer.selfNorms, x, preOps_);
    state.blocks->push_back(cpu::affine(x, layer.self.wk, layer.self.bk, clip_));
    // This reference is still read after the next push_back, so blocks must be a container that
    // keeps references to its elements valid as it grows.
    const Matrix& k = state.blocks->back();
    state.blocks->push_back(cpu::affine(x, layer.self.wv, layer.self.bv, clip_));
    const Matrix& v = state.blocks->back();
    for (size_t r = 0; r < rows; ++r) {
      Row& row = state.rows[r];
      row.keys[l].push_back(k.row((int)r));
      row.values[l].push_back(v.row((int)r));
      // The pointer is taken after the push_back, which may have moved the list. The new position
      // is included, so at position 0 a row attends to itself alone.
      keyRows[r] = row.keys[l].data();
      valueRows[r] = row.values[l].data();
      keyLengths[r] = (int)row.keys[l].size();
    }
    x = attend(layer.selfNorms, layer.self, x, q, keyRows, valueRows, keyLengths, nullptr);

    q = preProcess(layer.contextNorms, x, preOps_);
    for (size_t r = 0; r < rows; ++r) {
      size_t sentence = state.rows[r].sentence;
      keyRows[r] = state.encoding->keyRows[l][sentence].data();
      valueRows[r] = state.encoding->valueRows[l][sentence].data();
      keyLengths[r] = (int)state.encoding->keyRows[l][sentence].size();
    }
    // Alignments are taken from the context attention of the chosen layer only, one vector of head
    // 0 weights over the source words per row.
    bool collect = alignment && (int)l + 1 == alignmentLayer_;
    x = attend(layer.contextNorms, layer.context, x, q, keyRows, valueRows, keyLengths,
               collect ? alignment : nullptr);
    x = feedForward(layer.ffn, x);
  }
  ++state.position;
  return logits(x);
}

void Transformer::crossEntropy(const data::CorpusBatch& batch, std::vector<float>& losses,
                               std::vector<float>& counts) const {
  auto encoding = encode(*batch.front());
  const data::SubBatch& target = *batch.back();
  size_t batchSize = target.batchSize();
  std::vector<int> lengths(batchSize), offsets(batchSize);
  Words inputs, labels;
  std::vector<int> positions;
  std::vector<bool> zero;
  std::vector<size_t> sentenceOfRow;
  for (size_t i = 0; i < batchSize; ++i) {
    offsets[i] = (int)inputs.size();
    lengths[i] = sentenceLength(target, i);
    for (int t = 0; t < lengths[i]; ++t) {
      // Inputs are the labels shifted right by one: for the target "a b </s>" the inputs are ZERO,
      // a, b and the labels a, b, </s>, at positions 0, 1, 2. The end of sentence is scored like
      // any other word.
      inputs.push_back(t == 0 ? Word::ZERO : target.data()[target.locate(i, t - 1)]);
      labels.push_back(target.data()[target.locate(i, t)]);
      positions.push_back(t);
      zero.push_back(t == 0);
      sentenceOfRow.push_back(i);
    }
  }
  Matrix x = embed(*trgEmb_, inputs, positions, zero);
  x = preProcess(trgEmbNorms_, x, embOps_);

  size_t rows = inputs.size();
  std::vector<const float*const*> keyRows(rows), valueRows(rows);
  std::vector<int> keyLengths(rows);
  for (size_t l = 0; l < decoder_.size(); ++l) {
    const auto& layer = decoder_[l];
    Matrix q = preProcess(layer.selfNorms, x, preOps_);
    Matrix k = cpu::affine(x, layer.self.wk, layer.self.bk, clip_);
    Matrix v = cpu::affine(x, layer.self.wv, layer.self.bv, clip_);
    auto kRows = rowPointers(k, 0, k.rows), vRows = rowPointers(v, 0, v.rows);
    for (size_t r = 0; r < rows; ++r) {
      int start = offsets[sentenceOfRow[r]];
      // Rows start at their own sentence, and the length below grows with the position: the third
      // word of a sentence sees 3 keys. This gives the same view of the past as step() builds up
      // word by word.
      keyRows[r] = kRows.data() + start;
      valueRows[r] = vRows.data() + start;
      keyLengths[r] = positions[r] + 1;  // causal: this and earlier positions
    }
    x = attend(layer.selfNorms, layer.self, x, q, keyRows, valueRows, keyLengths, nullptr);

    q = preProcess(layer.contextNorms, x, preOps_);
    for (size_t r = 0; r < rows; ++r) {
      size_t sentence = sentenceOfRow[r];
      keyRows[r] = encoding->keyRows[l][sentence].data();
      valueRows[r] = encoding->valueRows[l][sentence].data();
      keyLengths[r] = (int)encoding->keyRows[l][sentence].size();
    }
    x = attend(layer.contextNorms, layer.context, x, q, keyRows, valueRows, keyLengths, nullptr);
    x = feedForward(layer.ffn, x);
  }
  Matrix scores = logits(x);

  // An empty target sentence has no rows and so keeps a loss and count of 0.
  losses.assign(batchSize, 0.f);
  counts.assign(batchSize, 0.f);
  for (size_t r = 0; r < rows; ++r) {
    const float* row = scores.row((int)r);
    ABORT_IF(labels[r].toWordIndex() >= (WordIndex)scores.cols,
             "Target word id {} is outside the output vocabulary of {} words",
             labels[r].toWordIndex(), scores.cols);
    // In double: a near-certain word's cross-entropy, log(1 + the others'
    // exponentials), lies far below the rounding unit of 1 and of the
    // maximum in single precision.
    double max = *std::max_element(row, row + scores.cols);
    double sum = 0;
    // Subtracting the maximum keeps each exponential at or below 1, so large scores cannot
    // overflow. For scores {2, 0} the sum is 1 + 0.135, and label 1 costs log(1.135) + 2, about
    // 2.127, while label 0 costs about 0.127.
    for (int c = 0; c < scores.cols; ++c) sum += std::exp(row[c] - max);
    double ce = std::log(sum) - (row[labels[r].toWordIndex()] - max);
    losses[sentenceOfRow[r]] += (float)ce;
    counts[sentenceOfRow[r]] += 1.f;
  }
}

}  // namespace models
}  // namespace marian
