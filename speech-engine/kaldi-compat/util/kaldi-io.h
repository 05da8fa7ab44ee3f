// Opening library files for reading and writing. File names are plain
// paths, or "-" for standard input/output. Input detects the binary header;
// Output writes it.
#ifndef KALDI_UTIL_KALDI_IO_H_
#define KALDI_UTIL_KALDI_IO_H_

#include <fstream>
#include <iostream>
#include <memory>
#include <string>

#include "base/kaldi-common.h"

namespace kaldi {

// A name for messages: "standard input" for "" or "-", else the name.
std::string PrintableRxfilename(const std::string &rxfilename);
std::string PrintableWxfilename(const std::string &wxfilename);

class Input {
 public:
  // Opens the file and detects its mode (stored in *contents_binary when
  // given); raises "Error opening input stream <name>" on failure.
  explicit Input(const std::string &rxfilename, bool *contents_binary = nullptr);
  Input() {}
  ~Input();

  // Like the constructor, but returns false instead of raising an error.
  bool Open(const std::string &rxfilename, bool *contents_binary = nullptr);
  // Opens without looking for a binary header.
  bool OpenTextMode(const std::string &rxfilename);
  bool IsOpen() const { return stream_ != nullptr; }
  // Closes the stream; returns 0.
  int32 Close();
  // The open stream. REQUIRES: IsOpen().
  std::istream &Stream();

 private:
  bool OpenInternal(const std::string &rxfilename, bool file_binary, bool *contents_binary);

  std::unique_ptr<std::ifstream> file_;
  std::istream *stream_ = nullptr;
  KALDI_DISALLOW_COPY_AND_ASSIGN(Input);
};

class Output {
 public:
  // Opens the file for writing, writing the binary header when binary and
  // write_header; raises "Failed to open output stream <name>" on failure.
  Output(const std::string &wxfilename, bool binary, bool write_header = true);
  Output() {}
  // Closes the stream; raises an error if writing failed.
  ~Output() noexcept(false);

  bool Open(const std::string &wxfilename, bool binary, bool write_header);
  bool IsOpen() const { return stream_ != nullptr; }
  std::ostream &Stream();
  // Flushes and closes; returns false if writing failed.
  bool Close();

 private:
  std::unique_ptr<std::ofstream> file_;
  std::ostream *stream_ = nullptr;
  std::string filename_;
  KALDI_DISALLOW_COPY_AND_ASSIGN(Output);
};

// Reads an object with a Read(std::istream &, bool binary) member from a
// whole file.
template <class C>
void ReadKaldiObject(const std::string &filename, C *c) {
  bool binary_in;
  Input ki(filename, &binary_in);
  c->Read(ki.Stream(), binary_in);
}

// Writes an object with a Write(std::ostream &, bool binary) member to a
// file.
template <class C>
void WriteKaldiObject(const C &c, const std::string &filename, bool binary) {
  Output ko(filename, binary);
  c.Write(ko.Stream(), binary);
  if (!ko.Close()) KALDI_ERR << "Error writing object to " << PrintableWxfilename(filename);
}

}  // namespace kaldi

#endif  // KALDI_UTIL_KALDI_IO_H_
