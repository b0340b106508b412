// Log output and fatal checks.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>

#include "include/base/cef_logging.h"

namespace {
// Held by cef_log over the threshold test, the write and the flush, so that messages of several
// threads do not mix.
std::mutex g_log_mutex;
int g_min_level = LOGSEVERITY_INFO;

const char* SeverityName(int severity) {
  switch (severity) {
    case LOGSEVERITY_VERBOSE: return "VERBOSE";
    case LOGSEVERITY_INFO: return "INFO";
    case LOGSEVERITY_WARNING: return "WARNING";
    case LOGSEVERITY_ERROR: return "ERROR";
    case LOGSEVERITY_FATAL: return "FATAL";
  }
  return "INFO";
}
}  // namespace

namespace cef_internal {
void SetMinLogLevel(int severity) { g_min_level = severity; }
}

int cef_get_min_log_level() { return g_min_level; }

extern "C" void cef_log(const char* file, int line, int severity, const char* message) {
  {
    std::lock_guard<std::mutex> lock(g_log_mutex);
    // A fatal message passes even the highest threshold, so the reason is on stderr before the
    // process ends.
    if (severity >= g_min_level || severity == LOGSEVERITY_FATAL) {
      fprintf(stderr, "[%s:%s(%d)] %s\n", SeverityName(severity), file ? file : "", line,
              message ? message : "");
      fflush(stderr);
    }
  }
  // The block above has flushed stderr and given up the lock by now; abort itself does not return.
  if (severity == LOGSEVERITY_FATAL) abort();
}

namespace cef {
namespace logging {

std::ostream& NullStream() {
  // Made on first use and not deleted, so it can still be written to while static objects are
  // destroyed.
  static std::ostringstream* stream = new std::ostringstream;
  // Empties the text left by earlier users, which would otherwise pile up.
  stream->str(std::string());
  return *stream;
}

LogMessage::LogMessage(const char* file, int line, LogSeverity severity)
    : file_(file), line_(line), severity_(severity) {}

LogMessage::LogMessage(const char* file, int line, const char* condition)
    : file_(file), line_(line), severity_(LOG_FATAL) {
  stream_ << "Check failed: " << condition << ". ";
}

LogMessage::~LogMessage() {
  // The text goes out only here, when the whole statement has been streamed; the addition shifts
  // severity_ to the scale of cef_log.
  cef_log(file_, line_, severity_ + LOGSEVERITY_INFO, stream_.str().c_str());
}

}  // namespace logging
}  // namespace cef
