#include <gtest/gtest.h>
#include <fcntl.h>
#include <pwd.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>

#include "helpers.h"

using namespace services_test;

namespace {

// A name of its own per test, so parallel runs do not meet.
std::u16string Name(const char* base) { return W(std::string(base) + "-" + std::to_string(getpid())); }

TEST(FileMapping, CreateOpenShareAndVanish) {
  std::u16string name = Name("share");
  HANDLE a = CreateFileMappingW(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE, 0, 4, name.c_str());
  ASSERT_NE(a, nullptr);
  EXPECT_EQ(GetLastError(), DWORD(ERROR_SUCCESS));
  auto* pa = static_cast<unsigned char*>(MapViewOfFile(a, FILE_MAP_ALL_ACCESS, 0, 0, 4));
  ASSERT_NE(pa, nullptr);
  EXPECT_EQ(memcmp(pa, "\0\0\0\0", 4), 0);  // a new block is zero-filled
  memcpy(pa, "\x01\x02\x03\x04", 4);

  HANDLE b = CreateFileMappingW(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE, 0, 4, name.c_str());
  ASSERT_NE(b, nullptr);
  EXPECT_EQ(GetLastError(), DWORD(ERROR_ALREADY_EXISTS));
  auto* pb = static_cast<unsigned char*>(MapViewOfFile(b, FILE_MAP_READ, 0, 0, 0));
  ASSERT_NE(pb, nullptr);
  EXPECT_EQ(memcmp(pb, "\x01\x02\x03\x04", 4), 0);

  // Another process opens it by name and reads the bytes.
  EXPECT_EQ(RunSelf({"--read-mapping", win32::Utf16ToUtf8(name)}), "01020304\n");

  EXPECT_TRUE(UnmapViewOfFile(pa));
  EXPECT_FALSE(UnmapViewOfFile(pa));
  EXPECT_TRUE(UnmapViewOfFile(pb));
  EXPECT_TRUE(CloseHandle(a));
  EXPECT_EQ(RunSelf({"--read-mapping", win32::Utf16ToUtf8(name)}), "01020304\n");  // b still holds it
  EXPECT_TRUE(CloseHandle(b));
  // The last handle is gone, and the name with it.
  EXPECT_EQ(OpenFileMappingW(FILE_MAP_READ, FALSE, name.c_str()), nullptr);
  EXPECT_EQ(GetLastError(), DWORD(ERROR_FILE_NOT_FOUND));
  EXPECT_EQ(RunSelf({"--read-mapping", win32::Utf16ToUtf8(name)}), "missing\n");
}

TEST(FileMapping, LeftoverOfACrashedProcessIsTakenOver) {
  std::u16string name = Name("crash");
  int code = -1;
  RunSelf({"--leave-mapping", win32::Utf16ToUtf8(name)}, &code);
  ASSERT_EQ(code, 0);
  // Nobody holds it any more: not opened as a live block...
  HANDLE h = CreateFileMappingW(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE, 0, 4, name.c_str());
  ASSERT_NE(h, nullptr);
  EXPECT_EQ(GetLastError(), DWORD(ERROR_SUCCESS));
  auto* p = static_cast<unsigned char*>(MapViewOfFile(h, FILE_MAP_ALL_ACCESS, 0, 0, 4));
  ASSERT_NE(p, nullptr);
  EXPECT_EQ(memcmp(p, "\0\0\0\0", 4), 0);  // ...and its old bytes are not trusted
  UnmapViewOfFile(p);
  CloseHandle(h);

  RunSelf({"--leave-mapping", win32::Utf16ToUtf8(name)}, &code);
  EXPECT_EQ(OpenFileMappingW(FILE_MAP_READ, FALSE, name.c_str()), nullptr);
}

// Makes the shm object as the given user (another one only when root) with
// the given mode and four known bytes.
bool Plant(const std::string& shm, uid_t uid, mode_t mode) {
  pid_t pid = fork();
  if (pid == 0) {
    if (uid != geteuid() && setuid(uid) != 0) _exit(1);
    int fd = shm_open(shm.c_str(), O_RDWR | O_CREAT | O_EXCL, mode);
    if (fd < 0 || fchmod(fd, mode) != 0 || write(fd, "\x11\x22\x33\x44", 4) != 4) _exit(2);
    _exit(0);
  }
  int status = 0;
  return pid > 0 && waitpid(pid, &status, 0) == pid && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

uid_t Nobody() {
  passwd* pw = getpwnam("nobody");
  return pw ? pw->pw_uid : 65534;
}

// An object of the name that another user made, or that others may read or
// write, is neither used nor changed.
TEST(FileMapping, ObjectsOtherUsersCanReachAreRefused) {
  struct Case {
    const char* what;
    bool otherUser;
    mode_t mode;
  } cases[] = {
      {"ours, open to everyone", false, 0666},
      {"ours, readable by the group", false, 0640},
      {"another user's, open to everyone", true, 0666},
      {"another user's, private to it", true, 0600},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    if (c.otherUser && geteuid() != 0) continue;  // only root can act as another user
    std::u16string name = Name("planted");
    std::string shm = win32::MappingObjectName(name.c_str());
    ASSERT_FALSE(shm.empty());
    uid_t owner = c.otherUser ? Nobody() : geteuid();
    ASSERT_TRUE(Plant(shm, owner, c.mode));
    SetLastError(0);
    EXPECT_EQ(CreateFileMappingW(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE, 0, 4, name.c_str()), nullptr);
    EXPECT_EQ(GetLastError(), DWORD(ERROR_ACCESS_DENIED));
    SetLastError(0);
    EXPECT_EQ(OpenFileMappingW(FILE_MAP_READ, FALSE, name.c_str()), nullptr);
    EXPECT_EQ(GetLastError(), DWORD(ERROR_ACCESS_DENIED));
    // Left as it was: owner, mode, size and bytes.
    int fd = shm_open(shm.c_str(), O_RDONLY, 0);
    ASSERT_GE(fd, 0) << "the object is still there";
    struct stat st;
    ASSERT_EQ(fstat(fd, &st), 0);
    EXPECT_EQ(st.st_uid, owner);
    EXPECT_EQ(st.st_mode & 0777, c.mode);
    char bytes[4] = {};
    EXPECT_EQ(pread(fd, bytes, 4, 0), 4);
    EXPECT_EQ(memcmp(bytes, "\x11\x22\x33\x44", 4), 0);
    EXPECT_EQ(st.st_size, 4);
    close(fd);
    shm_unlink(shm.c_str());
  }
}

TEST(FileMapping, AccessAndArguments) {
  std::u16string name = Name("access");
  EXPECT_EQ(CreateFileMappingW(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE, 0, 0, name.c_str()), nullptr);
  EXPECT_EQ(GetLastError(), DWORD(ERROR_INVALID_PARAMETER));
  HANDLE h = CreateFileMappingW(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE, 0, 4, name.c_str());
  ASSERT_NE(h, nullptr);
  HANDLE ro = OpenFileMappingW(FILE_MAP_READ, FALSE, (u"Local\\" + name).c_str());
  ASSERT_NE(ro, nullptr);
  EXPECT_EQ(MapViewOfFile(ro, FILE_MAP_WRITE, 0, 0, 4), nullptr);  // opened for reading only
  EXPECT_EQ(MapViewOfFile(h, FILE_MAP_READ, 0, 0, 8), nullptr);    // beyond the block
  EXPECT_EQ(MapViewOfFile(h, FILE_MAP_READ, 0, 1, 2), nullptr);    // unaligned offset
  EXPECT_EQ(MapViewOfFile(nullptr, FILE_MAP_READ, 0, 0, 4), nullptr);
  CloseHandle(ro);
  CloseHandle(h);

  HANDLE anonymous = CreateFileMappingW(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE, 0, 4096, nullptr);
  ASSERT_NE(anonymous, nullptr);
  void* p = MapViewOfFile(anonymous, FILE_MAP_ALL_ACCESS, 0, 0, 0);
  ASSERT_NE(p, nullptr);
  memset(p, 7, 4096);
  UnmapViewOfFile(p);
  CloseHandle(anonymous);
}

}  // namespace
