/*
 * Checks two COM services: the count of initialisations each thread keeps, and the making and
 * printing of GUIDs. The apartment checks run in short-lived threads, joined at once, so each
 * starts with no apartment and leaves the main thread's alone.
 */
#include <gtest/gtest.h>

#include <set>
#include <thread>

#include "helpers.h"

namespace {

TEST(Com, ApartmentsAreCountedPerThread) {
  std::thread([] {
    EXPECT_EQ(CoInitialize(nullptr), S_OK);
    EXPECT_EQ(CoInitialize(nullptr), S_FALSE);
    EXPECT_EQ(CoInitializeEx(nullptr, COINIT_MULTITHREADED), RPC_E_CHANGED_MODE);
    // The refused call above added nothing to the count, so two calls balance the two successes.
    CoUninitialize();
    CoUninitialize();
    EXPECT_EQ(CoInitializeEx(nullptr, COINIT_MULTITHREADED), S_OK);
    CoUninitialize();
  }).join();
  std::thread([] {
    win32::SetCoInitializeFailureForTesting(E_OUTOFMEMORY);
    EXPECT_TRUE(FAILED(CoInitialize(nullptr)));
    win32::SetCoInitializeFailureForTesting(S_OK);
    EXPECT_EQ(CoInitialize(nullptr), S_OK);
    CoUninitialize();
  }).join();
}

TEST(Com, GuidsAreRandomAndFormatted) {
  std::set<std::u16string> seen;
  for (int i = 0; i < 64; ++i) {
    GUID g;
    ASSERT_EQ(CoCreateGuid(&g), S_OK);
    EXPECT_EQ(g.Data3 >> 12, 4);        // version 4
    EXPECT_EQ(g.Data4[0] & 0xC0, 0x80);  // variant
    char16_t text[39];
    // The result counts the terminator: 38 characters plus one.
    ASSERT_EQ(StringFromGUID2(g, text, 39), 39);
    seen.insert(text);
  }
  EXPECT_EQ(seen.size(), 64u);

  char16_t text[40];
  EXPECT_EQ(StringFromGUID2(IID_IBindStatusCallback, text, 40), 39);
  EXPECT_EQ(std::u16string(text), u"{79EAC9C1-BAF9-11CE-8C82-00AA004BA90B}");
  EXPECT_EQ(StringFromGUID2(IID_IBindStatusCallback, text, 38), 0);
}

}  // namespace
