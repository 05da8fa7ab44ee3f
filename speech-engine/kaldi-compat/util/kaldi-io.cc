/*
 * Opens files or the standard streams behind one stream pointer. For a path, file_ owns the stream
 * and stream_ points into it; for "" or "-", file_ stays null and stream_ points to std::cin or
 * std::cout, which are never closed here. A non-null stream_ is what marks an object as open.
 */
#include "util/kaldi-io.h"

namespace kaldi {

std::string PrintableRxfilename(const std::string &rxfilename) {
  if (rxfilename.empty() || rxfilename == "-") return "standard input";
  return rxfilename;
}

std::string PrintableWxfilename(const std::string &wxfilename) {
  if (wxfilename.empty() || wxfilename == "-") return "standard output";
  return wxfilename;
}

Input::Input(const std::string &rxfilename, bool *contents_binary) {
  if (!Open(rxfilename, contents_binary))
    KALDI_ERR << "Error opening input stream " << PrintableRxfilename(rxfilename);
}

Input::~Input() { Close(); }

bool Input::Open(const std::string &rxfilename, bool *contents_binary) {
  return OpenInternal(rxfilename, true, contents_binary);
}

bool Input::OpenTextMode(const std::string &rxfilename) {
  return OpenInternal(rxfilename, false, nullptr);
}

// Closes first, so one Input can be reused for several files. With a null contents_binary no
// header is looked for, and reading starts at the file's first byte.
bool Input::OpenInternal(const std::string &rxfilename, bool file_binary, bool *contents_binary) {
  Close();
  if (rxfilename.empty() || rxfilename == "-") {
    stream_ = &std::cin;
  } else {
    file_ = std::make_unique<std::ifstream>(
        rxfilename, file_binary ? std::ios::in | std::ios::binary : std::ios::in);
    if (!file_->is_open()) {
      file_.reset();
      return false;
    }
    stream_ = file_.get();
  }
  if (contents_binary != nullptr) {
    if (!InitKaldiInputStream(*stream_, contents_binary)) {
      Close();
      return false;
    }
  }
  return true;
}

int32 Input::Close() {
  file_.reset();
  stream_ = nullptr;
  return 0;
}

std::istream &Input::Stream() {
  if (stream_ == nullptr) KALDI_ERR << "Input::Stream(), not open.";
  return *stream_;
}

Output::Output(const std::string &wxfilename, bool binary, bool write_header) {
  if (!Open(wxfilename, binary, write_header))
    KALDI_ERR << "Failed to open output stream " << PrintableWxfilename(wxfilename);
}

// Destructors are noexcept by default, and an error thrown from one would end the program, hence
// noexcept(false). After an explicit Close() nothing is left to do here, so callers can handle the
// failure themselves.
Output::~Output() noexcept(false) {
  if (IsOpen() && !Close())
    KALDI_ERR << "Error closing output file " << PrintableWxfilename(filename_);
}

bool Output::Open(const std::string &wxfilename, bool binary, bool write_header) {
  if (IsOpen()) Close();
  filename_ = wxfilename;
  if (wxfilename.empty() || wxfilename == "-") {
    stream_ = &std::cout;
  } else {
    file_ = std::make_unique<std::ofstream>(
        wxfilename, binary ? std::ios::out | std::ios::binary : std::ios::out);
    if (!file_->is_open()) {
      file_.reset();
      return false;
    }
    stream_ = file_.get();
  }
  if (write_header) InitKaldiOutputStream(*stream_, binary);
  return true;
}

std::ostream &Output::Stream() {
  if (stream_ == nullptr) KALDI_ERR << "Output::Stream(), not open.";
  return *stream_;
}

bool Output::Close() {
  if (stream_ == nullptr) return true;
  // Flushing before good() brings out errors of writes still in the buffer. Closing a file can
  // fail as well, so its state is tested again below.
  stream_->flush();
  bool ok = stream_->good();
  if (file_ != nullptr) {
    file_->close();
    ok = ok && !file_->fail();
  }
  file_.reset();
  stream_ = nullptr;
  return ok;
}

}  // namespace kaldi
