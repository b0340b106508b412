/*
 * Exercises the favorites list: adding with its limit and overwrite question, removing, and the
 * trip to and from FavAddress.xml. Records enter through Add or Load, and a ScriptedMessageBoxes
 * object answers and records the boxes that come up on the way. The file tests compare exact
 * bytes, then look at what a damaged file or a failed save leaves behind. The last test runs the
 * same steps on g_FavoriteList through the free functions, so it clears that list before counting.
 */
#include <sys/stat.h>

#include "fixture.h"
#include "store/favorites.h"

using namespace store_test;

namespace {

const char16_t kCaption[] = u"\u6dfb\u52a0\u6536\u85cf\u5939";
const char16_t kFull[] = u"\u6536\u85cf\u7684\u7f51\u5740\u5df2\u8d85\u8fc7\u6700\u5927\u5141\u8bb8\u7684\u6570\u91cf!";
const char16_t kOverwrite[] = u"\u6536\u85cf\u7684\u7f51\u5740\u5df2\u7ecf\u5b58\u5728\uff0c\u662f\u5426\u8981\u8986\u76d6\uff1f";

FavoriteRecord Fav(const std::string& url, const std::string& title = "t", const std::string& icon = "") {
  return {CStringW(url), CStringW(title), CStringW(icon)};
}

std::string Xml(const std::string& items) { return "<?xml version=\"1.0\"?>\n<urls>\n" + items + "</urls>\n"; }

// An add is refused only once the count is above the limit. With 15, the adds that find 0 to 15
// records succeed, which makes 16; the next finds 16 and returns 0 after one information box.
TEST(Favorites, LimitOfFifteenAdmitsSixteen) {
  ScriptedMessageBoxes boxes;
  FavoriteList list(15);
  for (int i = 0; i < 16; ++i) EXPECT_EQ(list.Add(Fav("http://site/" + std::to_string(i))), 1);
  EXPECT_TRUE(boxes.boxes.empty());
  EXPECT_EQ(list.Add(Fav("http://site/16")), 0);
  EXPECT_EQ(list.items.size(), 16u);
  ASSERT_EQ(boxes.boxes.size(), 1u);
  EXPECT_EQ(boxes.boxes[0].text, kFull);
  EXPECT_EQ(boxes.boxes[0].caption, kCaption);
  EXPECT_EQ(boxes.boxes[0].type, UINT(MB_ICONINFORMATION));
}

// The list is filled to 16 first, so the question about a known address must come before the check
// for room. Yes rewrites the record at index 3 in place, and its empty icon replaces old.ico; no
// returns 0 and changes nothing.
TEST(Favorites, ExistingAddressAsksToOverwrite) {
  struct Case {
    int answer;
    int result;
    const char* title;
    const char* icon;
  } cases[] = {{IDYES, 1, "new title", ""}, {IDNO, 0, "old", "old.ico"}};
  for (const Case& c : cases) {
    FavoriteList list(15);
    {
      // The inner scope ends this object before the next one is made. Its destructor removes the
      // message box hook, which would otherwise take away the hook of the later object.
      ScriptedMessageBoxes quiet;
      for (int i = 0; i < 16; ++i)
        list.Add(i == 3 ? Fav("http://site/3", "old", "old.ico") : Fav("http://site/" + std::to_string(i)));
      ASSERT_TRUE(quiet.boxes.empty());
    }
    ScriptedMessageBoxes boxes({c.answer});
    // A full list still asks about an address it holds.
    EXPECT_EQ(list.Add(Fav("http://site/3", "new title", "")), c.result);
    ASSERT_EQ(boxes.boxes.size(), 1u);
    EXPECT_EQ(boxes.boxes[0].text, kOverwrite);
    EXPECT_EQ(boxes.boxes[0].type, UINT(MB_YESNO));
    EXPECT_EQ(list.items.size(), 16u);
    EXPECT_EQ(list.items[3]->title, CStringW(c.title)) << c.answer;
    EXPECT_EQ(list.items[3]->icon, CStringW(c.icon)) << c.answer;
  }
}

// Two addresses that differ only in the case of one letter are two records, and no overwrite
// question is asked.
TEST(Favorites, AddressesCompareExactly) {
  ScriptedMessageBoxes boxes;
  FavoriteList list(15);
  EXPECT_EQ(list.Add(Fav("http://Site/")), 1);
  EXPECT_EQ(list.Add(Fav("http://site/")), 1);
  EXPECT_EQ(list.items.size(), 2u);
  EXPECT_TRUE(boxes.boxes.empty());
}

TEST(Favorites, RemoveByIdentity) {
  FavoriteList list(15);
  for (const char* u : {"a", "b", "c"}) list.Add(Fav(u));
  // An equal copy at another address is not a member: Remove looks for the pointer, not for
  // matching text.
  FavoriteRecord foreign = *list.items[1];
  EXPECT_EQ(list.Remove(&foreign), 0);
  EXPECT_EQ(list.items.size(), 3u);
  // The pointer is fetched before the removal because index 1 then holds c. Remove takes the
  // record out without deleting it.
  FavoriteRecord* b = list.items[1];
  EXPECT_EQ(list.Remove(b), 1);
  ASSERT_EQ(list.items.size(), 2u);
  EXPECT_EQ(list.items[0]->url, u"a");
  EXPECT_EQ(list.items[1]->url, u"c");
  delete b;  // the caller's again
}

TEST(Favorites, SavedForm) {
  std::string dir = NewFolder("fav-save");
  std::string path = dir + "/FavAddress.xml";
  FavoriteList list(15);
  ASSERT_TRUE(list.Save(Win(path)));
  // An empty list is written as a single self-closing element, not as an opening and closing pair.
  EXPECT_EQ(ReadFile(path), "<?xml version=\"1.0\"?>\n<urls />\n");

  list.Add(Fav("http://a.com/?x=1&y=2", "Tom & \"Jerry\" <b>", "C:\\icons\\a.ico"));
  list.Add(Fav("about:blank", "blank"));
  list.Add(Fav("http://b.com/", "\xe6\x94\xb6\xe8\x97\x8f"));
  ASSERT_TRUE(list.Save(Win(path)));
  EXPECT_EQ(ReadFile(path),
            Xml("\t<item url=\"http://a.com/?x=1&amp;y=2\" title=\"Tom &amp; &quot;Jerry&quot; &lt;b>\" "
                "icon=\"C:\\icons\\a.ico\" />\n"
                "\t<item url=\"http://b.com/\" title=\"\xe6\x94\xb6\xe8\x97\x8f\" icon=\"\" />\n"));
  // The new content goes through a .new file, and none may be left after a successful save.
  EXPECT_FALSE(Exists(path + ".new"));

  FavoriteList loaded(15);
  loaded.Load(Win(path));
  ASSERT_EQ(loaded.items.size(), 2u);  // about:blank stayed in memory only
  EXPECT_EQ(loaded.items[0]->title, CStringW("Tom & \"Jerry\" <b>"));
  EXPECT_EQ(loaded.items[0]->icon, CStringW(u"C:\\icons\\a.ico"));
  EXPECT_EQ(loaded.items[1]->title, CStringW(u"\u6536\u85cf"));
}

TEST(Favorites, LoadTolerance) {
  std::string dir = NewFolder("fav-load");
  std::string path = dir + "/FavAddress.xml";
  // Missing attributes load as empty strings, and an element without any attributes still makes a
  // record.
  WriteFile(path,
            "<?xml version=\"1.0\"?><urls><item url=\"u1\" title=\"t1\"/><other url=\"u2\" icon=\"i2\"/>"
            "<item/></urls>");
  FavoriteList list(15);
  list.Load(Win(path));
  ASSERT_EQ(list.items.size(), 3u);
  EXPECT_EQ(list.items[0]->url, u"u1");
  EXPECT_TRUE(list.items[0]->icon.IsEmpty());
  EXPECT_EQ(list.items[1]->url, u"u2");  // any element name
  EXPECT_EQ(list.items[1]->icon, u"i2");
  EXPECT_TRUE(list.items[2]->url.IsEmpty());

  // A missing file loads as an empty list.
  FavoriteList none(15);
  none.Load(Win(dir + "/missing.xml"));
  EXPECT_TRUE(none.items.empty());
}

// Loading obeys the same limit as adding: u0 to u15 are kept, and each of the four records after
// them brings up its own box, so 20 items give 16 records and 4 boxes.
TEST(Favorites, LoadingTwentyKeepsSixteen) {
  std::string dir = NewFolder("fav-twenty");
  std::string items;
  for (int i = 0; i < 20; ++i) items += "\t<item url=\"u" + std::to_string(i) + "\" title=\"t\" icon=\"\" />\n";
  WriteFile(dir + "/FavAddress.xml", Xml(items));
  ScriptedMessageBoxes boxes;
  FavoriteList list(15);
  list.Load(Win(dir + "/FavAddress.xml"));
  EXPECT_EQ(list.items.size(), 16u);
  EXPECT_EQ(boxes.boxes.size(), 4u);
  EXPECT_EQ(list.items[15]->url, u"u15");
}

TEST(Favorites, DamagedFileIsKeptAside) {
  std::string dir = NewFolder("fav-bad");
  std::string path = dir + "/FavAddress.xml";
  // The text breaks off inside a tag, after one complete url attribute. Nothing is salvaged from
  // it into the list, but the bytes are kept so the address is not lost.
  const std::string damaged = "<?xml version=\"1.0\"?>\n<urls>\n\t<item url=\"http://keep.me/\" tit";
  WriteFile(path, damaged);
  FavoriteList list(15);
  list.Load(Win(path));
  EXPECT_TRUE(list.items.empty());
  EXPECT_EQ(ReadFile(path + ".bad"), damaged);
  list.Add(Fav("http://new/"));
  ASSERT_TRUE(list.Save(Win(path)));
  EXPECT_EQ(ReadFile(path + ".bad"), damaged);  // the save did not take it
}

TEST(Favorites, FailedSaveKeepsThePreviousFile) {
  std::string dir = NewFolder("fav-fail");
  std::string path = dir + "/FavAddress.xml";
  FavoriteList list(15);
  list.Add(Fav("http://one/"));
  ASSERT_TRUE(list.Save(Win(path)));
  std::string before = ReadFile(path);
  // A directory under that name blocks the file even when the tests run as root, where permission
  // bits would not stop the write.
  mkdir((path + ".new").c_str(), 0755);  // the new file cannot be made
  list.Add(Fav("http://two/"));
  EXPECT_FALSE(list.Save(Win(path)));
  EXPECT_EQ(ReadFile(path), before);
}

TEST(Favorites, GlobalListUsesTheApplicationDataFolder) {
  ScriptedMessageBoxes boxes;
  std::string folder = std::string(getenv("XDG_CONFIG_HOME")) + "/ZURudovuvUra";
  EXPECT_EQ(FavoritesFile(), Win(folder + "/FavAddress.xml"));
  // The global list may hold records from elsewhere in the process, and the count of 1 below needs
  // an empty start.
  g_FavoriteList.Clear();
  EXPECT_EQ(AddFavorite(Fav("http://global/", "g")), 1);
  SaveFavorites();  // creates the folder
  EXPECT_TRUE(Exists(folder + "/FavAddress.xml"));
  g_FavoriteList.Clear();
  LoadFavorites();
  ASSERT_EQ(g_FavoriteList.items.size(), 1u);
  // The pointer is taken before RemoveFavorite, since the list no longer leads to the record
  // afterwards.
  FavoriteRecord* record = g_FavoriteList.items[0];
  EXPECT_EQ(RemoveFavorite(record), 1);
  EXPECT_TRUE(g_FavoriteList.items.empty());
  delete record;  // removing hands it back to the caller
}

}  // namespace
