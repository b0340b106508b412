// File mappings: a shm object per name, each handle holding its own open
// description with a shared flock. Whoever closes a handle and can then take
// the lock exclusively is the last holder anywhere and removes the name.
// Needs the shared handle table.
#if __has_include("win32/thread.h")
#include <fcntl.h>
#include <sys/file.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <string>

#include "win32/file.h"
#include "win32/mapping.h"
#include "win32/strings.h"
#include "win32/thread.h"

namespace {

struct MappingObject : Win32Object {
  ~MappingObject() override {
    if (fd < 0) return;
    // The last holder anywhere removes the name; a view keeps its memory.
    if (!shmName.empty() && flock(fd, LOCK_EX | LOCK_NB) == 0 && SameObject()) shm_unlink(shmName.c_str());
    close(fd);
  }
  // Whether the name still refers to this object.
  bool SameObject() const {
    int other = shm_open(shmName.c_str(), O_RDONLY, 0);
    if (other < 0) return false;
    struct stat a, b;
    bool same = fstat(fd, &a) == 0 && fstat(other, &b) == 0 && a.st_ino == b.st_ino && a.st_dev == b.st_dev;
    close(other);
    return same;
  }
  int fd = -1;
  std::string shmName;  // empty for an unnamed mapping
  bool writable = true;
};

std::mutex views_mutex;
std::map<const void*, size_t>& Views() {
  static auto* views = new std::map<const void*, size_t>;
  return *views;
}

// One namespace per user and session: the session is the runtime folder and
// the display (a window handle in a block means nothing on another display).
std::string SessionKey() {
  std::string s = std::to_string(getuid());
  const char* runtime = getenv("XDG_RUNTIME_DIR");
  const char* display = getenv("DISPLAY");
  std::string d = display ? display : "";
  size_t dot = d.rfind('.');
  if (dot != std::string::npos && d.find(':') != std::string::npos && dot > d.find(':')) d.resize(dot);
  std::string key = std::string(runtime ? runtime : "") + "|" + d;
  uint64_t h = 1469598103934665603ull;  // FNV-1a
  for (unsigned char c : key) h = (h ^ c) * 1099511628211ull;
  char hex[17];
  snprintf(hex, sizeof hex, "%016llx", (unsigned long long)h);
  return s + "." + hex;
}

bool ShmName(LPCWSTR name, std::string* out) {
  std::u16string n = name;
  for (const char16_t* prefix : {u"Local\\", u"Global\\", u"Session\\"}) {
    size_t len = wcslen(prefix);
    if (n.size() >= len && _wcsnicmp(n.c_str(), prefix, len) == 0) {
      n.erase(0, len);
      break;
    }
  }
  if (n.empty()) return false;
  std::string utf8 = win32::Utf16ToUtf8(n);
  for (char& c : utf8)
    if (c == '/' || c == '\\') c = '_';
  *out = "/w32." + SessionKey() + "." + utf8;
  return out->size() < 250;
}

HANDLE Hand(std::shared_ptr<MappingObject> obj) { return Win32AllocHandle(std::move(obj)); }

// An existing object is used only when it is this user's and nobody else
// may read or write it: anything else may have been planted by another user.
bool Trusted(int fd) {
  struct stat st;
  return fstat(fd, &st) == 0 && st.st_uid == geteuid() && (st.st_mode & 077) == 0;
}

}  // namespace

namespace win32 {
std::string MappingObjectName(LPCWSTR name) {
  std::string shm;
  return name && ShmName(name, &shm) ? shm : std::string();
}
}  // namespace win32

HANDLE CreateFileMappingW(HANDLE file, LPSECURITY_ATTRIBUTES, DWORD protect, DWORD maximumSizeHigh,
                          DWORD maximumSizeLow, LPCWSTR name) {
  if (file != INVALID_HANDLE_VALUE) {
    SetLastError(ERROR_INVALID_HANDLE);  // file-backed mappings are not carried
    return nullptr;
  }
  uint64_t size = (uint64_t(maximumSizeHigh) << 32) | maximumSizeLow;
  if (size == 0 || (protect & 0xff) == 0) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  bool writable = (protect & PAGE_READWRITE) != 0;
  auto obj = std::make_shared<MappingObject>();
  obj->writable = writable;
  if (!name || !*name) {
    obj->fd = memfd_create("win32-mapping", MFD_CLOEXEC);
    if (obj->fd < 0 || ftruncate(obj->fd, off_t(size)) != 0) {
      win32::SetLastErrorFromErrno(errno);
      return nullptr;
    }
    SetLastError(ERROR_SUCCESS);
    return Hand(obj);
  }
  std::string shm;
  if (!ShmName(name, &shm)) {
    SetLastError(ERROR_INVALID_NAME);
    return nullptr;
  }
  for (int attempt = 0; attempt < 20; ++attempt) {
    int fd = shm_open(shm.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd >= 0) {
      flock(fd, LOCK_SH);
      obj->fd = fd;
      obj->shmName = shm;
      if (!obj->SameObject()) {  // taken for a leftover before we locked it
        obj->fd = -1;
        close(fd);
        continue;
      }
      if (ftruncate(fd, off_t(size)) != 0) {
        int err = errno;
        shm_unlink(shm.c_str());
        close(fd);
        obj->fd = -1;
        win32::SetLastErrorFromErrno(err);
        return nullptr;
      }
      SetLastError(ERROR_SUCCESS);
      return Hand(obj);
    }
    if (errno != EEXIST) {
      win32::SetLastErrorFromErrno(errno);
      return nullptr;
    }
    fd = shm_open(shm.c_str(), O_RDWR | O_CLOEXEC, 0600);
    if (fd < 0 && errno != ENOENT) {
      SetLastError(ERROR_ACCESS_DENIED);
      return nullptr;
    }
    if (fd < 0) continue;  // removed meanwhile
    if (!Trusted(fd)) {
      close(fd);
      SetLastError(ERROR_ACCESS_DENIED);
      return nullptr;
    }
    obj->fd = fd;
    obj->shmName = shm;
    if (flock(fd, LOCK_EX | LOCK_NB) == 0) {
      // No holder is left: a crashed run's block. Take it over as new.
      if (!obj->SameObject()) {
        obj->fd = -1;
        close(fd);
        continue;
      }
      if (ftruncate(fd, 0) != 0 || ftruncate(fd, off_t(size)) != 0) {
        win32::SetLastErrorFromErrno(errno);
        return nullptr;
      }
      flock(fd, LOCK_SH);
      SetLastError(ERROR_SUCCESS);
      return Hand(obj);
    }
    flock(fd, LOCK_SH);
    if (!obj->SameObject()) {  // its last holder removed it while we waited
      obj->fd = -1;
      close(fd);
      continue;
    }
    HANDLE h = Hand(obj);
    SetLastError(ERROR_ALREADY_EXISTS);
    return h;
  }
  SetLastError(ERROR_ACCESS_DENIED);
  return nullptr;
}

HANDLE OpenFileMappingW(DWORD desiredAccess, BOOL, LPCWSTR name) {
  std::string shm;
  if (!name || !ShmName(name, &shm)) {
    SetLastError(ERROR_INVALID_NAME);
    return nullptr;
  }
  bool writable = (desiredAccess & (FILE_MAP_WRITE | FILE_MAP_ALL_ACCESS & ~FILE_MAP_READ)) != 0;
  for (int attempt = 0; attempt < 20; ++attempt) {
    int fd = shm_open(shm.c_str(), (writable ? O_RDWR : O_RDONLY) | O_CLOEXEC, 0);
    if (fd < 0) {
      SetLastError(errno == ENOENT ? ERROR_FILE_NOT_FOUND : ERROR_ACCESS_DENIED);
      return nullptr;
    }
    if (!Trusted(fd)) {
      close(fd);
      SetLastError(ERROR_ACCESS_DENIED);
      return nullptr;
    }
    auto obj = std::make_shared<MappingObject>();
    obj->fd = fd;
    obj->shmName = shm;
    obj->writable = writable;
    if (flock(fd, LOCK_EX | LOCK_NB) == 0) {
      // Nobody holds it: a crashed run's leftover, not trusted but removed.
      if (obj->SameObject()) shm_unlink(shm.c_str());
      obj->fd = -1;
      close(fd);
      SetLastError(ERROR_FILE_NOT_FOUND);
      return nullptr;
    }
    flock(fd, LOCK_SH);
    if (!obj->SameObject()) continue;  // its last holder removed it meanwhile
    SetLastError(ERROR_SUCCESS);
    return Hand(obj);
  }
  SetLastError(ERROR_FILE_NOT_FOUND);
  return nullptr;
}

LPVOID MapViewOfFile(HANDLE mapping, DWORD desiredAccess, DWORD offsetHigh, DWORD offsetLow, SIZE_T bytes) {
  auto obj = Win32LookupHandleAs<MappingObject>(mapping);
  if (!obj) {
    SetLastError(ERROR_INVALID_HANDLE);
    return nullptr;
  }
  uint64_t offset = (uint64_t(offsetHigh) << 32) | offsetLow;
  if (offset % 65536) {
    SetLastError(1132L /* ERROR_MAPPED_ALIGNMENT */);
    return nullptr;
  }
  struct stat st;
  if (fstat(obj->fd, &st) != 0) {
    win32::SetLastErrorFromErrno(errno);
    return nullptr;
  }
  if (offset > uint64_t(st.st_size) || (bytes && offset + bytes > uint64_t(st.st_size))) {
    SetLastError(ERROR_ACCESS_DENIED);
    return nullptr;
  }
  if (!bytes) bytes = SIZE_T(st.st_size - offset);
  if (!bytes) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  bool write = (desiredAccess & FILE_MAP_WRITE) || desiredAccess == FILE_MAP_ALL_ACCESS;
  if (write && !obj->writable) {
    SetLastError(ERROR_ACCESS_DENIED);
    return nullptr;
  }
  int prot = PROT_READ | (write ? PROT_WRITE : 0);
  int flags = (desiredAccess & FILE_MAP_COPY) && !(desiredAccess & FILE_MAP_WRITE) ? MAP_PRIVATE : MAP_SHARED;
  if (flags == MAP_PRIVATE) prot |= PROT_WRITE;
  void* p = mmap(nullptr, bytes, prot, flags, obj->fd, off_t(offset));
  if (p == MAP_FAILED) {
    SetLastError(ERROR_ACCESS_DENIED);
    return nullptr;
  }
  std::lock_guard<std::mutex> lock(views_mutex);
  Views()[p] = bytes;
  return p;
}

BOOL UnmapViewOfFile(LPCVOID address) {
  size_t bytes;
  {
    std::lock_guard<std::mutex> lock(views_mutex);
    auto it = Views().find(address);
    if (it == Views().end()) {
      SetLastError(487L /* ERROR_INVALID_ADDRESS */);
      return FALSE;
    }
    bytes = it->second;
    Views().erase(it);
  }
  munmap(const_cast<void*>(address), bytes);
  return TRUE;
}

BOOL FlushViewOfFile(LPCVOID address, SIZE_T bytes) {
  std::lock_guard<std::mutex> lock(views_mutex);
  auto it = Views().upper_bound(address);
  if (it == Views().begin()) return FALSE;
  --it;
  auto start = static_cast<const char*>(it->first);
  if (static_cast<const char*>(address) >= start + it->second) return FALSE;
  return msync(const_cast<char*>(start), bytes ? bytes : it->second, MS_SYNC) == 0;
}
#endif  // __has_include("win32/thread.h")
