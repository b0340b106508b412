// A small minidump reader for the tests: every offset is checked against
// the file, and whatever does not fit is reported as an error.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "crash/minidump_format.h"

namespace crashtest {

struct ThreadDump {
  uint32_t id = 0;
  _CONTEXT context{};
  uint32_t contextRva = 0;
  uint64_t stackStart = 0;
  std::vector<uint8_t> stack;
};

struct ModuleDump {
  uint64_t base = 0;
  uint32_t size = 0;
  std::string name;  // UTF-16 in the file, ASCII here
  std::vector<uint8_t> codeView;
};

struct ParsedDump {
  crash::md::Header header{};
  std::map<uint32_t, crash::md::Location> streams;  // by stream type
  crash::md::SystemInfo system{};
  std::string systemText;
  bool hasException = false;
  crash::md::ExceptionStream exception{};
  std::vector<ThreadDump> threads;
  std::vector<ModuleDump> modules;
  std::vector<crash::md::MemoryDescriptor> memory;
  crash::md::MiscInfo misc{};

  const ThreadDump* FindThread(uint32_t id) const;
  const ModuleDump* ModuleAt(uint64_t address) const;
};

// Returns an empty string on success, else what was wrong.
std::string ParseMinidump(const std::string& path, ParsedDump* out);

}  // namespace crashtest
