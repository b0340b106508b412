// gtest main; with a helper flag the binary acts as a second process instead.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>


#include "helpers.h"
#include <glib.h>

namespace services_test {

std::string SelfPath() {
  char buf[4096];
  ssize_t n = readlink("/proc/self/exe", buf, sizeof buf - 1);
  return n > 0 ? std::string(buf, n) : std::string();
}

std::string RunSelf(const std::vector<std::string>& args, int* exitCode) {
  std::vector<char*> argv;
  std::string self = SelfPath();
  argv.push_back(const_cast<char*>(self.c_str()));
  for (auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  char* out = nullptr;
  int status = 0;
  GError* error = nullptr;
  if (!g_spawn_sync(nullptr, argv.data(), nullptr, G_SPAWN_DEFAULT, nullptr, nullptr, &out, nullptr, &status,
                    &error)) {
    if (error) g_error_free(error);
    if (exitCode) *exitCode = -1;
    return std::string();
  }
  if (exitCode) *exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  std::string result = out ? out : "";
  g_free(out);
  return result;
}

std::string TempFolder(const std::string& name) {
  std::string base = std::string(getenv("HOME") ? getenv("HOME") : "/tmp") + "/t-" + name;
  g_mkdir_with_parents(base.c_str(), 0755);
  return base;
}

}  // namespace services_test

namespace {

// --read-mapping NAME: prints the first 4 bytes of the named block in hex, or "missing".
int ReadMapping(const char* name) {
  HANDLE h = OpenFileMappingW(FILE_MAP_READ, FALSE, win32::Widen(name).c_str());
  if (!h) {
    printf("missing\n");
    return 0;
  }
  auto* p = static_cast<const unsigned char*>(MapViewOfFile(h, FILE_MAP_READ, 0, 0, 4));
  if (!p) {
    printf("noview\n");
    return 1;
  }
  printf("%02x%02x%02x%02x\n", p[0], p[1], p[2], p[3]);
  UnmapViewOfFile(p);
  CloseHandle(h);
  return 0;
}

// --leave-mapping NAME: creates the block, writes to it and ends without closing,
// as a crashed process would.
int LeaveMapping(const char* name) {
  HANDLE h = CreateFileMappingW(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE, 0, 4, win32::Widen(name).c_str());
  if (!h) return 1;
  auto* p = static_cast<unsigned char*>(MapViewOfFile(h, FILE_MAP_ALL_ACCESS, 0, 0, 4));
  memcpy(p, "\xde\xad\xbe\xef", 4);
  _exit(0);
}

// --print-args: the arguments as the Windows command line gives them back.
int PrintArgs() {
  int n = 0;
  LPWSTR* argv = CommandLineToArgvW(GetCommandLineW(), &n);
  for (int i = 1; i < n; ++i) printf("[%s]\n", win32::Narrow(argv[i]).c_str());
  LocalFree(argv);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc >= 3 && strcmp(argv[1], "--read-mapping") == 0) return ReadMapping(argv[2]);
  if (argc >= 3 && strcmp(argv[1], "--leave-mapping") == 0) return LeaveMapping(argv[2]);
  if (argc >= 2 && strcmp(argv[1], "--print-args") == 0) return PrintArgs();
  testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
