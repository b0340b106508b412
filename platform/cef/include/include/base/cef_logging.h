// Logging and checks. A failed CHECK or LOG(FATAL) writes
// "[FATAL:file(line)] Check failed: <condition>. <message>" and aborts.
#pragma once

#include <sstream>
#include <string>

#include "include/internal/cef_types.h"

extern "C" void cef_log(const char* file, int line, int severity, const char* message);
// The minimum severity written (LOGSEVERITY_INFO unless set).
int cef_get_min_log_level();

namespace cef {
namespace logging {

typedef int LogSeverity;
const LogSeverity LOG_VERBOSE = -1;
const LogSeverity LOG_INFO = 0;
const LogSeverity LOG_WARNING = 1;
const LogSeverity LOG_ERROR = 2;
const LogSeverity LOG_FATAL = 3;

// Streams one message and hands it to cef_log when it goes out of scope.
class LogMessage {
 public:
  LogMessage(const char* file, int line, LogSeverity severity);
  LogMessage(const char* file, int line, const char* condition);  // failed check
  ~LogMessage();
  std::ostream& stream() { return stream_; }

 private:
  const char* file_;
  int line_;
  LogSeverity severity_;
  std::ostringstream stream_;
};

// A stream that discards what is written (compiled-out checks).
std::ostream& NullStream();

class LogMessageVoidify {
 public:
  void operator&(std::ostream&) {}
};

inline bool ShouldLog(LogSeverity severity) {
  return severity == LOG_FATAL || severity + LOGSEVERITY_INFO >= cef_get_min_log_level();
}

}  // namespace logging
}  // namespace cef

#define CEF_LOG_STREAM(severity) \
  ::cef::logging::LogMessage(__FILE__, __LINE__, ::cef::logging::LOG_##severity).stream()

#define LOG(severity)                                                         \
  !::cef::logging::ShouldLog(::cef::logging::LOG_##severity)                  \
      ? (void)0                                                               \
      : ::cef::logging::LogMessageVoidify() & CEF_LOG_STREAM(severity)
#define LOG_IF(severity, condition) \
  !(condition) ? (void)0 : ::cef::logging::LogMessageVoidify() & CEF_LOG_STREAM(severity)

#define CHECK(condition)                                 \
  (condition) ? (void)0                                  \
              : ::cef::logging::LogMessageVoidify() &    \
                    ::cef::logging::LogMessage(__FILE__, __LINE__, #condition).stream()
#define CHECK_EQ(a, b) CHECK((a) == (b))
#define CHECK_NE(a, b) CHECK((a) != (b))
#define CHECK_LT(a, b) CHECK((a) < (b))
#define CHECK_LE(a, b) CHECK((a) <= (b))
#define CHECK_GT(a, b) CHECK((a) > (b))
#define CHECK_GE(a, b) CHECK((a) >= (b))

#ifdef NDEBUG
#define DCHECK_IS_ON() 0
#define DCHECK(condition) \
  true ? (void)0 : ::cef::logging::LogMessageVoidify() & ::cef::logging::NullStream()
#else
#define DCHECK_IS_ON() 1
#define DCHECK(condition) CHECK(condition)
#endif
#define DCHECK_EQ(a, b) DCHECK((a) == (b))
#define DCHECK_NE(a, b) DCHECK((a) != (b))
#define DLOG(severity) LOG(severity)
#define NOTREACHED() DCHECK(false)
#define NOTIMPLEMENTED() LOG(ERROR) << "Not implemented: " << __func__
