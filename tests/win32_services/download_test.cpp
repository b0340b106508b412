/*
 * Downloads from a local HTTP server into a file and checks the result code, the file left behind
 * and the calls the callback received. The fixture serves a large page and a redirect to it, and
 * puts old content in the target first. A recording callback notes each start, progress and stop
 * report and can cancel midway, either by its return value or through the binding. The checks read
 * these records once the download call has returned.
 */
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "helpers.h"
#include "http_server.h"
#include "closed_port.h"

using namespace services_test;

namespace {

using testsupport::ClosedPort;

// Records every call; answers OnProgress with E_ABORT once abortAt bytes arrived.
class RecordingCallback : public IBindStatusCallback {
 public:
  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** object) override {
    if (IsEqualIID(riid, IID_IUnknown) || IsEqualIID(riid, IID_IBindStatusCallback)) {
      *object = this;
      // The pointer handed out carries a reference of its own, which the receiver has to release.
      AddRef();
      return S_OK;
    }
    *object = nullptr;
    return E_NOINTERFACE;
  }
  ULONG STDMETHODCALLTYPE AddRef() override { return ++refs; }
  // Nothing is deleted at zero, because the tests keep this object on the stack; the count is
  // there only to be checked.
  ULONG STDMETHODCALLTYPE Release() override { return --refs; }
  HRESULT STDMETHODCALLTYPE OnStartBinding(DWORD, IBinding* b) override {
    ++starts;
    // Kept without a reference, so it is used only from OnProgress, while the download is still
    // running.
    binding = b;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE GetPriority(LONG*) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE OnLowResource(DWORD) override { return S_OK; }
  HRESULT STDMETHODCALLTYPE OnProgress(ULONG progress, ULONG max, ULONG status, LPCWSTR) override {
    statuses.push_back(status);
    if (status == BINDSTATUS_DOWNLOADINGDATA) lastProgress = progress, lastMax = max;
    if (status == BINDSTATUS_ENDDOWNLOADDATA) endProgress = progress;
    // Zero turns cancelling off. With 1, the first data report that counts at least one byte
    // cancels.
    if (abortAt && status == BINDSTATUS_DOWNLOADINGDATA && progress >= abortAt) {
      if (useBinding) {
        binding->Abort();
        // Answering S_OK leaves Abort as the only cause of the cancel, so the two ways are tested
        // apart.
        return S_OK;
      }
      return E_ABORT;
    }
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE OnStopBinding(HRESULT hr, LPCWSTR) override {
    // A list and not a single value, so that a second stop report would show up in its size.
    stops.push_back(hr);
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE GetBindInfo(DWORD*, BINDINFO*) override { return S_OK; }
  HRESULT STDMETHODCALLTYPE OnDataAvailable(DWORD, DWORD, FORMATETC*, STGMEDIUM*) override { return S_OK; }
  HRESULT STDMETHODCALLTYPE OnObjectAvailable(REFIID, IUnknown*) override { return S_OK; }

  // Starts at one for the test's own hold on the object; a balanced download brings it back to
  // one.
  ULONG refs = 1;
  int starts = 0;
  IBinding* binding = nullptr;
  std::vector<ULONG> statuses;
  std::vector<HRESULT> stops;
  ULONG lastProgress = 0, lastMax = 0, endProgress = 0;
  ULONG abortAt = 0;
  bool useBinding = false;
};

class DownloadTest : public testing::Test {
 protected:
  void SetUp() override {
    body_.resize(1 << 20);
    // The alphabet does not fit evenly into common block sizes, so a lost or shifted block changes
    // the content: 4096 % 26 is 14, which moves every letter by 14 places.
    for (size_t i = 0; i < body_.size(); ++i) body_[i] = char('a' + i % 26);
    server_.Page("/big.bin", body_, "application/octet-stream");
    server_.Route("/moved", [this](const testsupport::HttpRequest&) {
      testsupport::HttpResponse r;
      r.status = 302;
      r.headers["Location"] = server_.Url("/big.bin");
      return r;
    });
    dir_ = TempFolder("download");
    target_ = dir_ + "/out.bin";
    // Old content lets a test tell an untouched target from one that was replaced or removed.
    WriteFile(target_, "previous");
  }
  HRESULT Download(const std::string& url, RecordingCallback* cb) {
    return URLDownloadToFileW(nullptr, W(url).c_str(), win32::ToWindowsPath(target_).c_str(), 0, cb);
  }
  testsupport::HttpServer server_;
  std::string body_, dir_, target_;
};

TEST_F(DownloadTest, WholeBodyWithProgress) {
  for (const char* path : {"/big.bin", "/moved"}) {
    RecordingCallback cb;
    ASSERT_EQ(Download(server_.Url(path), &cb), S_OK) << path;
    EXPECT_EQ(ReadFile(target_), body_);
    EXPECT_FALSE(Exists(target_ + ".part"));
    EXPECT_EQ(cb.starts, 1);
    ASSERT_EQ(cb.stops.size(), 1u);
    EXPECT_EQ(cb.stops[0], S_OK);
    ASSERT_FALSE(cb.statuses.empty());
    EXPECT_EQ(cb.statuses.front(), ULONG(BINDSTATUS_CONNECTING));
    EXPECT_EQ(cb.statuses.back(), ULONG(BINDSTATUS_ENDDOWNLOADDATA));
    EXPECT_EQ(cb.endProgress, body_.size());
    // The total in the last data report must be the full 1048576 bytes, after the redirect as
    // well.
    EXPECT_EQ(cb.lastMax, body_.size());
    EXPECT_EQ(cb.refs, 1u);  // every AddRef was released
  }
}

TEST_F(DownloadTest, FailuresKeepThePreviousFile) {
  struct Case {
    std::string url;
    ULONG abortAt;
    bool useBinding;
    HRESULT expected;
  } cases[] = {
      {server_.Url("/big.bin"), 1, false, E_ABORT},  // OnProgress answers E_ABORT
      {server_.Url("/big.bin"), 1, true, E_ABORT},   // IBinding::Abort
      {server_.Url("/missing"), 0, false, INET_E_DOWNLOAD_FAILURE},  // 404
      {"http://127.0.0.1:" + std::to_string(ClosedPort()) + "/x", 0, false, INET_E_CANNOT_CONNECT},
      {"file:///etc/passwd", 0, false, INET_E_UNKNOWN_PROTOCOL},
      {"ftp://127.0.0.1/x", 0, false, INET_E_UNKNOWN_PROTOCOL},
  };
  // The cases share one target, so each failure must leave it whole for the next.
  for (const Case& c : cases) {
    RecordingCallback cb;
    cb.abortAt = c.abortAt;
    cb.useBinding = c.useBinding;
    EXPECT_EQ(Download(c.url, &cb), c.expected) << c.url;
    EXPECT_EQ(ReadFile(target_), "previous") << c.url;
    EXPECT_FALSE(Exists(target_ + ".part")) << c.url;
    ASSERT_EQ(cb.stops.size(), 1u) << c.url;
    // The callback must be told the same code that the caller gets.
    EXPECT_EQ(cb.stops[0], c.expected) << c.url;
  }
}

TEST_F(DownloadTest, WithoutCallbackAndIntoAMissingFolder) {
  EXPECT_EQ(URLDownloadToFileW(nullptr, W(server_.Url("/big.bin")).c_str(), win32::ToWindowsPath(target_).c_str(),
                               0, nullptr),
            S_OK);
  EXPECT_EQ(ReadFile(target_), body_);
  std::string missing = dir_ + "/no/such/file";
  EXPECT_TRUE(FAILED(URLDownloadToFileW(nullptr, W(server_.Url("/big.bin")).c_str(),
                                        win32::ToWindowsPath(missing).c_str(), 0, nullptr)));
  // The download must not create the missing folders on its own.
  EXPECT_FALSE(Exists(missing));
}

}  // namespace
