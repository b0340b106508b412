/*
 * Checks a list that pairs a domain with an icon path: lookup, the XML form on disk, use from
 * several threads, and the process-wide list behind the free functions. All but the last test
 * build their own DomainIconList. That last one works on g_DomainIconList and leaves it empty.
 * Saved files are judged both by their bytes and by loading them into a fresh list.
 */
#include <atomic>
#include <thread>

#include "fixture.h"
#include "store/domain_icons.h"

using namespace store_test;

namespace {

TEST(DomainIcons, FirstMatchWins) {
  DomainIconList list;
  EXPECT_TRUE(list.Find(u"a").IsEmpty());
  list.Add(u"a", u"C:\\first.ico");
  list.Add(u"b", u"C:\\b.ico");
  // A repeated domain is stored, not merged: the count below is 4, yet Find still gives first.ico.
  list.Add(u"a", u"C:\\second.ico");
  list.Add(u"", u"C:\\empty-key.ico");
  struct Case {
    const char16_t* domain;
    const char16_t* icon;
  } cases[] = {{u"a", u"C:\\first.ico"}, {u"b", u"C:\\b.ico"}, {u"A", u""}, {u"c", u""}, {u"", u"C:\\empty-key.ico"}};
  for (const Case& c : cases) EXPECT_EQ(list.Find(c.domain), CStringW(c.icon));
  EXPECT_EQ(list.Count(), 4u);
}

TEST(DomainIcons, SaveAndLoad) {
  std::string dir = NewFolder("icons");
  std::string path = dir + "/DomainIcon.xml";
  DomainIconList list;
  list.Add(u"example", u"C:\\.config\\ZURudovuvUra\\example.comfavicon.ico");
  // This entry is left out of the file, so three are added and two come back.
  list.Add(u"about:blank", u"x");
  list.Add(u"\u767e\u5ea6", u"i&<>\"");
  ASSERT_TRUE(list.Save(Win(path)));
  EXPECT_EQ(ReadFile(path),
            "<?xml version=\"1.0\"?>\n<urls>\n"
            "\t<item domain=\"example\" icon=\"C:\\.config\\ZURudovuvUra\\example.comfavicon.ico\" />\n"
            "\t<item domain=\"\xe7\x99\xbe\xe5\xba\xa6\" icon=\"i&amp;&lt;>&quot;\" />\n</urls>\n");
  DomainIconList loaded;
  loaded.Load(Win(path));
  EXPECT_EQ(loaded.Count(), 2u);
  EXPECT_EQ(loaded.Find(u"\u767e\u5ea6"), CStringW(u"i&<>\""));

  // A file that does not parse gives an empty list, and its bytes stay under the .bad name.
  WriteFile(path, "not xml <");
  DomainIconList damaged;
  damaged.Load(Win(path));
  EXPECT_EQ(damaged.Count(), 0u);
  EXPECT_EQ(ReadFile(path + ".bad"), "not xml <");
}

TEST(DomainIcons, WorkersAppendWhileTheListIsReadAndSaved) {
  std::string path = NewFolder("icons-threads") + "/DomainIcon.xml";
  DomainIconList list;
  std::vector<std::thread> workers;
  for (int t = 0; t < 4; ++t)
    workers.emplace_back([&, t] {
      for (int i = 0; i < 200; ++i)
        list.Add(CStringW(std::to_string(t) + "-" + std::to_string(i)), CStringW(u"icon"));
    });
  // At least one Find and one Save run, and the loop ends at 4 x 200 = 800 entries.
  do {
    list.Find(u"0-0");
    list.Save(Win(path));
  } while (list.Count() < 800);
  for (auto& w : workers) w.join();
  EXPECT_EQ(list.Find(u"3-199"), CStringW(u"icon"));
  // The last save in the loop may predate the final additions, so the full list is saved again.
  ASSERT_TRUE(list.Save(Win(path)));
  DomainIconList loaded;
  loaded.Load(Win(path));
  EXPECT_EQ(loaded.Count(), 800u);
}

TEST(DomainIcons, GlobalList) {
  AddDomainIcon(u"global", u"g.ico");
  EXPECT_EQ(FindDomainIcon(u"global"), CStringW(u"g.ico"));
  SaveDomainIcons();
  std::string file = std::string(getenv("XDG_CONFIG_HOME")) + "/ZURudovuvUra/DomainIcon.xml";
  EXPECT_NE(ReadFile(file).find("domain=\"global\""), std::string::npos);
  // Emptying the list first proves that the later lookup is answered from the file.
  g_DomainIconList.Clear();
  EXPECT_TRUE(FindDomainIcon(u"global").IsEmpty());
  LoadDomainIcons();
  EXPECT_EQ(FindDomainIcon(u"global"), CStringW(u"g.ico"));
  g_DomainIconList.Clear();
}

}  // namespace
