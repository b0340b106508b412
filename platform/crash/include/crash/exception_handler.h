// The crash handler: on a fatal signal, an abort or std::terminate it writes
// a minidump named by a GUID into its dump folder, calls the minidump
// callback, and lets the process die with the signal as it would have.
#pragma once

#include <sys/types.h>

#include <string>

#include "win32/base.h"

struct MDRawAssertionInfo;  // never filled on Linux: callbacks get NULL

namespace crash {
struct HandlerState;
}

namespace google_breakpad {

class ExceptionHandler {
 public:
  // Returns false to skip the dump (the process still dies).
  typedef bool (*FilterCallback)(void* context, EXCEPTION_POINTERS* exinfo, MDRawAssertionInfo* assertion);
  // Called after the dump was written (or failed: succeeded is false) with
  // the folder as given and the dump's GUID; the file is <id>.dmp there.
  typedef bool (*MinidumpCallback)(const WCHAR* dump_path, const WCHAR* minidump_id, void* context,
                                   EXCEPTION_POINTERS* exinfo, MDRawAssertionInfo* assertion, bool succeeded);

  enum HandlerType {
    HANDLER_NONE = 0,
    HANDLER_EXCEPTION = 1 << 0,          // fatal signals, abort, std::terminate
    HANDLER_INVALID_PARAMETER = 1 << 1,  // the C library's checks end in abort
    HANDLER_PURECALL = 1 << 2,           // a pure virtual call ends in std::terminate
    HANDLER_ALL = HANDLER_EXCEPTION | HANDLER_INVALID_PARAMETER | HANDLER_PURECALL
  };

  ExceptionHandler(const std::u16string& dump_path, FilterCallback filter, MinidumpCallback callback,
                   void* callback_context, int handler_types);
  ~ExceptionHandler();
  ExceptionHandler(const ExceptionHandler&) = delete;
  ExceptionHandler& operator=(const ExceptionHandler&) = delete;

  std::u16string dump_path() const;
  void set_dump_path(const std::u16string& dump_path);

  // Writes a dump of the running process now, without an exception stream,
  // and calls the callback; true when the file was written.
  bool WriteMinidump();

  // The thread that writes dumps (it keeps running while the handler lives).
  pid_t handler_thread_id() const;

 private:
  crash::HandlerState* state_;
};

}  // namespace google_breakpad
