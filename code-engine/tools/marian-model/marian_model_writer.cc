/*
 * Generates a small transformer model with random weights and writes it out as a directory of
 * files. WriteModelDirectory draws the parameters into a ParameterSet, adds the text of modelYaml
 * as a special array and passes them to WriteMarianNpz, which encodes each array as .npy data
 * inside a zip archive built by hand. The text files and, for rescoring, a SentencePiece model
 * follow. The weights come from one seeded generator, so the order of the parameter calls matters:
 * moving or inserting one shifts the random draws of those after it.
 */
#include "marian_model_writer.h"

#include <sys/stat.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <map>
#include <random>
#include <stdexcept>

#include <sentencepiece_trainer.h>
#include <yaml-cpp/yaml.h>
#include <zlib.h>

namespace code_engine_testing {
namespace {

// Little-endian, as zip headers and the .npy length field require; bits above the low 16 are
// dropped.
void put16(std::string& out, uint32_t v) {
  out += (char)(v & 0xff);
  out += (char)((v >> 8) & 0xff);
}

void put32(std::string& out, uint32_t v) {
  put16(out, v & 0xffff);
  put16(out, v >> 16);
}

// Encodes one array as .npy version 1.0: six magic bytes, two version bytes, a 16-bit dictionary
// length, the dictionary as a Python literal, then the data. The caller must supply bytes that fit
// the shape and dtype.
std::string npyBytes(const NpzArray& array) {
  std::string shape = "(";
  for (size_t i = 0; i < array.shape.size(); ++i)
    shape += (i ? ", " : "") + std::to_string(array.shape[i]);
  // A Python tuple of one element needs a trailing comma: {5} becomes "(5,)", while {1, 16}
  // becomes "(1, 16)".
  shape += array.shape.size() == 1 ? ",)" : ")";
  std::string dict =
      "{'descr': '" + array.dtype + "', 'fortran_order': False, 'shape': " + shape + ", }";
  // Pads so that the 10 bytes before the dictionary plus the dictionary end on a multiple of 16.
  // Shape (1, 16) with "<f4" gives 60 characters, so 10 spaces make 80 bytes in total. At least
  // one space is added, which the newline below then replaces.
  dict += std::string(16 - (10 + dict.size()) % 16, ' ');
  dict.back() = '\n';
  std::string out = "\x93NUMPY";
  out += (char)1;
  out += (char)0;
  put16(out, (uint32_t)dict.size());
  return out + dict + array.bytes;
}

class Random {
 public:
  explicit Random(uint32_t seed) : engine_(seed) {}
  // Uniform in [-limit, limit), from 24 random bits.
  float uniform(float limit) {
    // Dropping 8 of the 32 bits leaves a value that a float holds exactly, so unit cannot round up
    // to 1. With limit 0.1, a draw of 0 gives -0.1 and one of 2^23 gives 0.
    float unit = (float)(engine_() >> 8) / 16777216.f;
    return (2.f * unit - 1.f) * limit;
  }

 private:
  std::mt19937 engine_;
};

std::string floatBytes(const std::vector<float>& values) {
  return std::string(reinterpret_cast<const char*>(values.data()), values.size() * sizeof(float));
}

class ParameterSet {
 public:
  explicit ParameterSet(uint32_t seed) : random_(seed) {}

  // The limit shrinks as the matrix grows (Glorot uniform initialisation): 16 by 16 gives sqrt(6 /
  // 32), about 0.43.
  void matrix(const std::string& name, int rows, int cols) {
    add(name, rows, cols, [&] { return random_.uniform(std::sqrt(6.f / (rows + cols))); });
  }
  void bias(const std::string& name, int cols) {
    add(name, 1, cols, [&] { return random_.uniform(0.1f); });
  }
  // Scales are drawn around 1 and biases around 0, so each norm starts close to a plain
  // normalisation.
  void norm(const std::string& prefix, const std::string& suffix, int cols) {
    add(prefix + "_ln_scale" + suffix, 1, cols, [&] { return 1.f + random_.uniform(0.1f); });
    bias(prefix + "_ln_bias" + suffix, cols);
  }
  std::vector<NpzArray>& arrays() { return arrays_; }

 private:
  template <class Draw>
  void add(const std::string& name, int rows, int cols, Draw draw) {
    // Widening before the multiplication keeps the element count from overflowing int.
    std::vector<float> values((size_t)rows * cols);
    for (float& v : values) v = draw();
    arrays_.push_back({name, {rows, cols}, "<f4", floatBytes(values)});
  }

  Random random_;
  std::vector<NpzArray> arrays_;
};

// The layer norms, and the highway gate of post-processing "h", of a
// sub-layer whose parameters start with `prefix`.
void sublayerNorms(ParameterSet& params, const ModelSpec& spec, const std::string& prefix) {
  // The suffix ends the name: prefix "encoder_l1_self_Wo" gives "encoder_l1_self_Wo_ln_scale_pre"
  // here and "encoder_l1_self_Wo_ln_scale" for the post-processing norm. The default "dan" creates
  // only the latter pair.
  if (spec.preprocess.find('n') != std::string::npos) params.norm(prefix, "_pre", spec.dimEmb);
  if (spec.postprocess.find('n') != std::string::npos) params.norm(prefix, "", spec.dimEmb);
  if (spec.postprocess.find('h') != std::string::npos) {
    params.matrix(prefix + "_Wh", spec.dimEmb, spec.dimEmb);
    params.bias(prefix + "_bh", spec.dimEmb);
  }
}

void attention(ParameterSet& params, const ModelSpec& spec, const std::string& prefix) {
  // All four projections are square, so the number of heads does not affect any shape.
  for (const char* p : {"q", "k", "v", "o"}) {
    params.matrix(prefix + "_W" + p, spec.dimEmb, spec.dimEmb);
    params.bias(prefix + "_b" + p, spec.dimEmb);
  }
  sublayerNorms(params, spec, prefix + "_Wo");
}

void feedForward(ParameterSet& params, const ModelSpec& spec, const std::string& prefix) {
  for (int i = 1; i <= spec.ffnDepth; ++i) {
    // Only the first layer reads, and only the last one writes, the embedding size: with the
    // default sizes W1 is 16 by 32 and W2 is 32 by 16. With ffnDepth 1 both cases meet in one 16
    // by 16 matrix and dimFfn has no effect.
    int in = i == 1 ? spec.dimEmb : spec.dimFfn;
    int out = i == spec.ffnDepth ? spec.dimEmb : spec.dimFfn;
    params.matrix(prefix + "_W" + std::to_string(i), in, out);
    params.bias(prefix + "_b" + std::to_string(i), out);
  }
  sublayerNorms(params, spec, prefix + "_ffn");
}

// The model options stored in the file, keys in byte order.
std::string modelYaml(const ModelSpec& spec) {
  // The map does the sorting, so the order of the assignments below does not matter.
  std::map<std::string, YAML::Node> keys;
  auto set = [&keys](const std::string& key, auto value) { keys[key] = YAML::Node(value); };
  set("type", "transformer");
  YAML::Node dims;
  dims.push_back(spec.vocab);
  dims.push_back(spec.vocab);
  keys["dim-vocabs"] = dims;
  set("dim-emb", spec.dimEmb);
  set("dim-rnn", 1024);
  set("enc-cell", "gru");
  set("enc-type", "bidirectional");
  set("enc-cell-depth", 1);
  set("enc-depth", spec.encDepth);
  set("dec-depth", spec.decDepth);
  set("dec-cell", "gru");
  set("dec-cell-base-depth", 2);
  set("dec-cell-high-depth", 1);
  set("skip", false);
  set("layer-normalization", false);
  set("right-left", false);
  // The node type is given explicitly because a default node would be null rather than an empty
  // list.
  keys["input-types"] = YAML::Node(YAML::NodeType::Sequence);
  keys["special-vocab"] = YAML::Node(YAML::NodeType::Sequence);
  set("tied-embeddings", false);
  set("tied-embeddings-src", false);
  set("tied-embeddings-all", spec.tiedAll);
  set("transformer-heads", spec.heads);
  set("transformer-no-projection", false);
  set("transformer-dim-ffn", spec.dimFfn);
  set("transformer-ffn-depth", spec.ffnDepth);
  set("transformer-ffn-activation", spec.activation);
  set("transformer-dim-aan", 2048);
  set("transformer-aan-depth", 2);
  set("transformer-aan-activation", "swish");
  set("transformer-aan-nogate", false);
  set("transformer-preprocess", spec.preprocess);
  set("transformer-postprocess", spec.postprocess);
  set("transformer-postprocess-emb", spec.postprocessEmb);
  set("transformer-decoder-autoreg", "self-attention");
  keys["transformer-tied-layers"] = YAML::Node(YAML::NodeType::Sequence);
  set("transformer-guided-alignment-layer", "last");
  set("transformer-train-position-embeddings", false);
  set("bert-train-type-embeddings", true);
  set("bert-type-vocab-size", 2);
  set("ulr", false);
  set("ulr-trainable-transformation", false);
  set("ulr-dim-emb", 0);
  set("lemma-dim-emb", 0);

  YAML::Emitter out;
  out << YAML::BeginMap;
  for (const auto& entry : keys) {
    out << YAML::Key << entry.first << YAML::Value;
    // An empty option, such as the default preprocess, gets explicit quotes: a bare empty value in
    // YAML reads back as null, not as a string.
    if (entry.second.IsScalar() && entry.second.Scalar().empty())
      out << YAML::DoubleQuoted << "";
    else
      out << entry.second;
  }
  out << YAML::EndMap;
  return std::string(out.c_str()) + "\n";
}

// The run options appended to the model options in config.yml.
std::string runOptions(const ModelSpec& spec) {
  // This text continues the block mapping that modelYaml produces, so its keys start in the first
  // column and must not repeat a model option.
  std::string common =
      "skip-cost: false\nignore-model-config: false\ndevices: [0]\ncpu-threads: 1\n"
      "precision: [float32]\nclip-gemm: 0\noptimize: false\nworkspace: 64\n";
  if (spec.rescoring)
    return common +
           "mini-batch: 8\nmaxi-batch: 10\nmaxi-batch-sort: trg\nmini-batch-words: 0\n"
           "max-length: 100\nmax-length-crop: false\nlabel-smoothing: 0\n";
  return common +
         "beam-size: 4\nnormalize: 0.6\nword-penalty: 0\nallow-unk: false\n"
         "max-length-factor: 3\nn-best: true\nword-scores: true\nmini-batch: 1\n"
         "maxi-batch: 1\nmaxi-batch-sort: none\nmini-batch-words: 0\nmax-length: 1000\n"
         "max-length-crop: false\noutput-sampling: false\nquiet-translation: true\n";
}

void writeText(const std::string& path, const std::string& text) {
  // Binary mode matters for the archive, whose bytes must not go through newline translation.
  std::ofstream out(path, std::ios::binary);
  out << text;
  if (!out) throw std::runtime_error("cannot write " + path);
}

// A word-level SentencePiece model whose piece ids are the vocabulary ids:
// "</s>" 0, "<unk>" 1 and token k + 2 of tokens.txt as id k + 2, trained on a
// text where each token is more frequent than the next.
void writeSentencePieceModel(const std::string& dir, int vocab) {
  // The training text grows with the square of the vocabulary: 4096 ids already take about 8.4
  // million words.
  if (vocab > 4096)
    throw std::runtime_error("rescoring directories need a vocabulary of at most 4096 ids");
  std::string corpus = dir + "/vocab-corpus.txt";
  {
    // The enclosing scope closes the stream, so the trainer reads a fully flushed file.
    std::ofstream out(corpus);
    // Token id is written vocab - id + 1 times; for a vocabulary of 12, t2 appears 11 times and
    // t11 twice. The strictly falling counts let the trainer, which ranks words by frequency,
    // assign ids in the same order.
    for (int id = 2; id < vocab; ++id)
      for (int n = 0; n <= vocab - id; ++n) out << "t" << id << ((n % 16 == 15) ? "\n" : " ");
    out << "\n";
  }
  // Turning off the begin and padding symbols (-1) leaves just ids 0 and 1 reserved, so the most
  // frequent word gets id 2.
  auto status = sentencepiece::SentencePieceTrainer::Train(
      "--input=" + corpus + " --model_prefix=" + dir +
      "/vocab --model_type=word --vocab_size=" + std::to_string(vocab) +
      " --eos_id=0 --unk_id=1 --bos_id=-1 --pad_id=-1 --minloglevel=2"
      " --hard_vocab_limit=false");
  // Cleaning up before the status check removes the temporary files on a failed training too.
  std::remove(corpus.c_str());
  std::remove((dir + "/vocab.vocab").c_str());
  if (!status.ok())
    throw std::runtime_error("cannot train the SentencePiece model: " + status.ToString());
  if (std::rename((dir + "/vocab.model").c_str(), (dir + "/vocab.spm").c_str()) != 0)
    throw std::runtime_error("cannot write " + dir + "/vocab.spm");
}

}  // namespace

void WriteMarianNpz(const std::string& path, std::vector<NpzArray> arrays) {
  // Special arrays compare equal to one another, so the stable sort keeps them in the order given.
  std::stable_sort(arrays.begin(), arrays.end(), [](const NpzArray& a, const NpzArray& b) {
    bool specialA = a.name.rfind("special:", 0) == 0, specialB = b.name.rfind("special:", 0) == 0;
    if (specialA != specialB) return specialB;
    return specialA ? false : a.name < b.name;
  });
  std::string file, directory;
  for (const auto& array : arrays) {
    std::string name = array.name + ".npy";
    std::string data = npyBytes(array);
    uint32_t crc = crc32(0, reinterpret_cast<const Bytef*>(data.data()), (uInt)data.size());
    // These 26 bytes are identical in an entry's local header and its directory record, so they
    // are built once. Both size fields hold the same number because the data is stored
    // uncompressed.
    std::string common;  // version needed .. extra length
    put16(common, 20);
    put16(common, 0);
    put16(common, 0);
    put16(common, 0);
    put16(common, 0);
    put32(common, crc);
    put32(common, (uint32_t)data.size());
    put32(common, (uint32_t)data.size());
    put16(common, (uint32_t)name.size());
    put16(common, 0);

    // Taken before the entry is appended, since the directory must point at the start of its local
    // header.
    uint32_t offset = (uint32_t)file.size();
    file += "PK\x03\x04";
    file += common;
    file += name;
    file += data;
    directory += "PK\x01\x02";
    put16(directory, 20);
    directory += common;
    // Comment length, disk number, internal and external attributes are zero; then comes the
    // offset of the local header.
    put16(directory, 0);
    put16(directory, 0);
    put16(directory, 0);
    put32(directory, 0);
    put32(directory, offset);
    directory += name;
  }
  // The end record needs the position where the directory starts, so it is read before the
  // directory is appended.
  uint32_t directoryOffset = (uint32_t)file.size();
  file += directory + "PK\x05\x06";
  put16(file, 0);
  put16(file, 0);
  put16(file, (uint32_t)arrays.size());
  put16(file, (uint32_t)arrays.size());
  put32(file, (uint32_t)directory.size());
  put32(file, directoryOffset);
  put16(file, 0);

  // Renaming a finished file means a reader of `path` does not see a half-written archive. The
  // temporary name lies in the same directory, as a rename cannot cross file systems.
  writeText(path + "$$", file);
  if (std::rename((path + "$$").c_str(), path.c_str()) != 0)
    throw std::runtime_error("cannot rename " + path + "$$ to " + path);
}

void WriteModelDirectory(const std::string& dir, const ModelSpec& spec) {
  // The result is ignored because the directory may already exist; if it cannot be created, the
  // first writeText throws. Parent directories are not created.
  mkdir(dir.c_str(), 0755);
  ParameterSet params(spec.seed);
  // A tied model has one matrix for both embeddings and the output layer; otherwise each gets its
  // own. This must agree with "tied-embeddings-all" in modelYaml.
  if (spec.tiedAll) {
    params.matrix("Wemb", spec.vocab, spec.dimEmb);
  } else {
    params.matrix("encoder_Wemb", spec.vocab, spec.dimEmb);
    params.matrix("decoder_Wemb", spec.vocab, spec.dimEmb);
    params.matrix("decoder_ff_logit_out_Wt", spec.vocab, spec.dimEmb);
  }
  params.bias("decoder_ff_logit_out_b", spec.vocab);
  if (spec.postprocessEmb.find('n') != std::string::npos) {
    params.norm("encoder_emb", "_pre", spec.dimEmb);
    params.norm("decoder_emb", "_pre", spec.dimEmb);
  }
  for (int l = 1; l <= spec.encDepth; ++l) {
    std::string prefix = "encoder_l" + std::to_string(l);
    attention(params, spec, prefix + "_self");
    feedForward(params, spec, prefix + "_ffn");
  }
  for (int l = 1; l <= spec.decDepth; ++l) {
    std::string prefix = "decoder_l" + std::to_string(l);
    attention(params, spec, prefix + "_self");
    // Decoder layers have a second attention block, over the encoder's output.
    attention(params, spec, prefix + "_context");
    feedForward(params, spec, prefix + "_ffn");
  }

  std::string yaml = modelYaml(spec);
  // The terminating NUL counts towards the array's shape, so a reader can treat the data as a C
  // string.
  std::string withNul = yaml + '\0';
  auto arrays = params.arrays();
  arrays.push_back({"special:model.yml", {(int)withNul.size()}, "<i1", withNul});
  WriteMarianNpz(dir + "/model.npz", arrays);

  // In exposed_vocab.yml a word is its own id in decimal, while tokens.txt names the same id with
  // a leading "t": id 2 is "2" in one and "t2" in the other.
  std::string vocab = "</s>: 0\n<unk>: 1\n", tokens;
  for (int id = 2; id < spec.vocab; ++id) {
    vocab += std::to_string(id) + ": " + std::to_string(id) + "\n";
    tokens += "t" + std::to_string(id) + "\n";
  }
  writeText(dir + "/exposed_vocab.yml", vocab);
  writeText(dir + "/tokens.txt", tokens);
  // Starts with the same text that is embedded in model.npz, so the two cannot disagree on the
  // architecture.
  writeText(dir + "/config.yml", yaml + runOptions(spec));
  if (spec.rescoring) writeSentencePieceModel(dir, spec.vocab);
}

}  // namespace code_engine_testing
