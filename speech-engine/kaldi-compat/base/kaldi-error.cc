/*
 * Takes messages from the logging macros to the installed handler or, without one, to standard
 * error. MessageLogger gathers the text; warnings and logs go out from its destructor, errors
 * through LogAndThrow, which then throws. The handler, program name and verbose level are globals
 * shared by the whole process.
 */
#include "base/kaldi-error.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace kaldi {

int32 g_kaldi_verbose_level = 0;
const char *g_program_name = "";

namespace {

LogHandler g_log_handler = nullptr;

const char *BaseName(const char *path) {
  const char *slash = std::strrchr(path, '/');
  return slash ? slash + 1 : path;
}

void WriteMessage(const LogMessageEnvelope &envelope, const char *message) {
  // A handler gets the bare text and the envelope; no header is built for it.
  if (g_log_handler != nullptr) {
    g_log_handler(envelope, message);
    return;
  }
  std::ostringstream header;
  switch (envelope.severity) {
    case LogMessageEnvelope::kInfo: header << "LOG ("; break;
    case LogMessageEnvelope::kWarning: header << "WARNING ("; break;
    case LogMessageEnvelope::kError: header << "ERROR ("; break;
    case LogMessageEnvelope::kAssertFailed: header << "ASSERTION_FAILED ("; break;
    // Positive severities are verbose levels, so KALDI_VLOG(2) prints VLOG[2].
    default: header << "VLOG[" << envelope.severity << "] ("; break;
  }
  header << g_program_name << "[5.5]:" << envelope.func << "():" << BaseName(envelope.file) << ':'
         << envelope.line << ")";
  std::fprintf(stderr, "%s %s\n", header.str().c_str(), message);
  std::fflush(stderr);
}

}  // namespace

void SetProgramName(const char *name) { g_program_name = name; }

LogHandler SetLogHandler(LogHandler handler) {
  LogHandler old = g_log_handler;
  g_log_handler = handler;
  return old;
}

MessageLogger::MessageLogger(LogMessageEnvelope::Severity severity, const char *func,
                             const char *file, int32 line)
    : envelope_{severity, func, file, line} {}

MessageLogger::~MessageLogger() noexcept(false) {
  // Errors and assertion failures are emitted by LogAndThrow.
  if (envelope_.severity > LogMessageEnvelope::kError) Emit();
}

void MessageLogger::Emit() const { WriteMessage(envelope_, stream_.str().c_str()); }

// Assignment binds more loosely than <<, so KALDI_ERR << a << b collects the whole text before
// this runs.
void MessageLogger::LogAndThrow::operator=(const MessageLogger &logger) {
  logger.Emit();
  if (logger.envelope_.severity == LogMessageEnvelope::kAssertFailed) std::abort();
  throw KaldiFatalError(logger.stream_.str());
}

void KaldiAssertFailure_(const char *func, const char *file, int32 line, const char *cond_str) {
  LogMessageEnvelope envelope{LogMessageEnvelope::kAssertFailed, func, file, line};
  std::string message = std::string("Assertion failed: (") + cond_str + ")";
  WriteMessage(envelope, message.c_str());
  // Reached even when a handler took the message, so returning from the handler does not keep the
  // process alive.
  std::abort();
}

}  // namespace kaldi
