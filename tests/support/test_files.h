// Whole-file reads and writes for tests.
#pragma once

#include <unistd.h>

#include <fstream>
#include <iterator>
#include <string>

namespace testsupport {

// Any earlier content is replaced; the stream flushes and closes when it leaves scope.
inline void WriteFile(const std::string& path, const std::string& data) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << data;
}

// A file that cannot be opened reads as an empty string, just like an empty file.
inline std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

inline bool Exists(const std::string& path) { return access(path.c_str(), F_OK) == 0; }

}  // namespace testsupport
