// Checks the skin as the build lays it out beside the executable: every
// layout parses, holds the controls the browser looks up (with the right
// control type), every image it names exists and every source rectangle
// lies inside its image, and skin.zip holds the same files.
#include <gdk-pixbuf/gdk-pixbuf.h>
#include <gtest/gtest.h>
#include <pugixml.hpp>
#include <zip.h>

#include <fstream>
#include <map>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace {

const std::string kSkin = SKIN_BIN_DIR;

// The layouts that the tests below go through. A new layout must be added here to be parsed,
// searched for images and compared with the archives.
const char* const kLayouts[] = {
    "WndMainFrame.xml", "pagetabitem.xml",    "About.xml",     "MessageBoxDialog.xml",
    "downloaddialog.xml", "download_list_element.xml", "Menu_Main.xml", "Menu_Fav.xml",
    "favmenu_element.xml",
};

// Returns the raw bytes of a file, or an empty string if it cannot be opened; the page link test
// uses that as its sign of a missing file. Binary mode keeps the bytes comparable with archive
// entries.
std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// Searches depth first below root and returns the first match, or a null node. A node without a
// name attribute yields an empty text and so does not match a real name. Reading from a null node
// is allowed in pugixml and gives empty values.
pugi::xml_node FindByName(const pugi::xml_node& root, const std::string& name) {
  return root.find_node([&](const pugi::xml_node& n) { return name == n.attribute("name").value(); });
}

// One control that must exist in a layout. A null tag means that the name is enough and the
// control may be of whatever type.
struct Required {
  const char* file;
  const char* name;
  const char* tag;  // the control type the browser's code casts it to
};

// What the browser's code looks up by name, per layout.
const Required kRequired[] = {
    {"WndMainFrame.xml", "background", nullptr},
    {"WndMainFrame.xml", "frame", nullptr},
    {"WndMainFrame.xml", "tabitemContainer", "HorizontalLayout"},
    {"WndMainFrame.xml", "addressedit", "Edit"},
    {"WndMainFrame.xml", "closebtn", "Button"},
    {"WndMainFrame.xml", "maxbtn", "Button"},
    {"WndMainFrame.xml", "restorebtn", "Button"},
    {"WndMainFrame.xml", "minbtn", "Button"},
    {"WndMainFrame.xml", "toolbackword", "Button"},
    {"WndMainFrame.xml", "toolforword", "Button"},
    {"WndMainFrame.xml", "toolrefresh", "Button"},
    {"WndMainFrame.xml", "toolhome", "Button"},
    {"WndMainFrame.xml", "tooldownload", "Button"},
    {"WndMainFrame.xml", "tabnewpage", "Button"},
    {"WndMainFrame.xml", "toolgoto", "Button"},
    {"WndMainFrame.xml", "toolmenu", "Button"},
    {"WndMainFrame.xml", "toolfav", "Button"},
    {"WndMainFrame.xml", "horzbody", "CefContainerUI"},
    {"WndMainFrame.xml", "dockdevtools", nullptr},
    {"WndMainFrame.xml", "logo1", "Button"},
    {"pagetabitem.xml", "taboption", "Option"},
    {"pagetabitem.xml", "tabitemclose", "Button"},
    {"pagetabitem.xml", "tabitemiconpng", "Button"},
    {"pagetabitem.xml", "tabitemicongif", nullptr},
    {"About.xml", "LProductName", "Label"},
    {"About.xml", "closebtn", "Button"},
    {"About.xml", "BAboutCopyRight", "Button"},
    {"MessageBoxDialog.xml", "TextLayout", "HorizontalLayout"},
    {"MessageBoxDialog.xml", "caption", "Label"},
    {"MessageBoxDialog.xml", "text", "Label"},
    {"MessageBoxDialog.xml", "closebtn", "Button"},
    {"MessageBoxDialog.xml", "cancelbtn", "Button"},
    {"MessageBoxDialog.xml", "background", nullptr},
    {"MessageBoxDialog.xml", "BeforeCloseConfirm", "CheckBox"},
    {"downloaddialog.xml", "closebtn", "Button"},
    {"downloaddialog.xml", "cancelbtn", "Button"},
    {"downloaddialog.xml", "maxbtn", "Button"},
    {"downloaddialog.xml", "restorebtn", "Button"},
    {"downloaddialog.xml", "download_file_list", "DownloadFileList"},
    {"download_list_element.xml", "down_progress", "Progress"},
    {"download_list_element.xml", "down_name", "Label"},
    {"download_list_element.xml", "down_desc", "Label"},
    {"download_list_element.xml", "down_open", "Button"},
    {"download_list_element.xml", "down_folder", "Button"},
    {"download_list_element.xml", "down_pause", "Button"},
    {"download_list_element.xml", "down_resume", "Button"},
    {"download_list_element.xml", "down_delete", "Button"},
    {"Menu_Main.xml", "menu_download", "MenuElement"},
    {"Menu_Main.xml", "menu_devtools", "MenuElement"},
    {"Menu_Main.xml", "menu_upgrade", "MenuElement"},
    {"Menu_Main.xml", "menu_about", "MenuElement"},
    {"Menu_Main.xml", "menu_fav_add", "MenuElement"},
    {"Menu_Main.xml", "menu_fav", "MenuElement"},
    {"favmenu_element.xml", "menu_fav_element", "MenuElement"},
    {"favmenu_element.xml", "favmenu_item_ico", "Button"},
    {"favmenu_element.xml", "favmenu_item_desc", "Text"},
    {"favmenu_element.xml", "favmenu_item_delete", "Button"},
};

TEST(SkinLayouts, EveryLayoutParsesAndHoldsTheNamedControls) {
  // Documents are kept in the map because a node is only a handle into its document and dies with
  // it. xml_document cannot be copied, so each is built in place by docs[f].
  std::map<std::string, pugi::xml_document> docs;
  for (const char* f : kLayouts) {
    pugi::xml_parse_result r = docs[f].load_file((kSkin + "/" + f).c_str());
    // A parse error does not stop the loop, so one run reports all broken layouts.
    EXPECT_TRUE(r) << f << ": " << r.description();
  }
  for (const Required& q : kRequired) {
    // If a row names a file that is not in kLayouts, docs[] creates an empty document here and the
    // next check fails.
    pugi::xml_node n = FindByName(docs[q.file], q.name);
    ASSERT_TRUE(n) << q.file << " lacks " << q.name;
    if (q.tag) EXPECT_STREQ(n.name(), q.tag) << q.file << ": " << q.name;
  }
}

// Control names are looked up in a whole window, so a name used twice would
// hide the second control.
TEST(SkinLayouts, NamesAreUniqueWithinALayout) {
  // The set of seen names starts empty for each layout, so a name like closebtn may occur in
  // several layouts but only once in each.
  for (const char* f : kLayouts) {
    pugi::xml_document doc;
    ASSERT_TRUE(doc.load_file((kSkin + "/" + f).c_str())) << f;
    std::set<std::string> seen;
    for (pugi::xpath_node x : doc.select_nodes("//*[@name]")) {
      std::string name = x.node().attribute("name").value();
      // Font elements also carry a name, but they are not controls and are not looked up as such,
      // so they may share one.
      if (std::string(x.node().name()) == "Font") continue;
      // insert() reports false in second when the name was already in the set.
      EXPECT_TRUE(seen.insert(name).second) << f << ": " << name << " twice";
    }
  }
}

// The structure the browser relies on beyond names.
TEST(SkinLayouts, StructureTheBrowserRelyOn) {
  pugi::xml_document main, tab, msg, row, fav;
  ASSERT_TRUE(main.load_file((kSkin + "/WndMainFrame.xml").c_str()));
  ASSERT_TRUE(tab.load_file((kSkin + "/pagetabitem.xml").c_str()));
  ASSERT_TRUE(msg.load_file((kSkin + "/MessageBoxDialog.xml").c_str()));
  ASSERT_TRUE(row.load_file((kSkin + "/download_list_element.xml").c_str()));
  ASSERT_TRUE(fav.load_file((kSkin + "/favmenu_element.xml").c_str()));

  // The strip's last item is not a tab; with a single item nothing is
  // selected at load.
  pugi::xml_node strip = FindByName(main, "tabitemContainer");
  // Copied into a vector to get a count and a last element from pugixml's forward list of
  // children.
  std::vector<pugi::xml_node> items(strip.children().begin(), strip.children().end());
  ASSERT_EQ(items.size(), 1u);
  EXPECT_STREQ(items.back().attribute("name").value(), "tabnewpage");

  // The root window gives a caption band, a size box and round corners.
  pugi::xml_node win = main.child("Window");
  // These checks ask only whether the attribute is there; its value is not examined.
  EXPECT_TRUE(win.attribute("caption"));
  EXPECT_TRUE(win.attribute("sizebox"));
  EXPECT_TRUE(win.attribute("roundcorner"));
  // child() looks at direct children only, so the Font must stand right under Window.
  EXPECT_TRUE(win.child("Font")) << "font 0 is measured by the message dialog";
  EXPECT_TRUE(msg.child("Window").child("Font"));

  // The address edit is shown disabled and must stay readable.
  pugi::xml_node edit = FindByName(main, "addressedit");
  // A missing attribute reads as an empty text, so leaving out "enabled" fails as well as setting
  // it to true.
  EXPECT_STREQ(edit.attribute("enabled").value(), "false");
  EXPECT_TRUE(edit.attribute("disabledtextcolor"));

  // The tab's option is the first child of the item's root.
  pugi::xml_node tabRoot = tab.child("Window").first_child();
  // pugixml's default parsing drops XML comments and blank text between elements, so the
  // formatting of the layout does not change what first_child() finds.
  EXPECT_STREQ(tabRoot.first_child().attribute("name").value(), "taboption");
  // The two tab icons take turns in the same place.
  EXPECT_STREQ(FindByName(tab, "tabitemiconpng").attribute("pos").value(),
               FindByName(tab, "tabitemicongif").attribute("pos").value());
  // The animation starts hidden, so just one of the two icons can show until code swaps their
  // visibility.
  EXPECT_STREQ(FindByName(tab, "tabitemicongif").attribute("visible").value(), "false");

  // The main background's image is a plain file name (the message dialog
  // wraps it in file='...') of at least 1000 x 30 pixels.
  std::string bg = FindByName(main, "background").attribute("bkimage").value();
  // A quote inside the value would end the surrounding file='...' too early, so the long form with
  // file= and source= is not allowed for this attribute.
  EXPECT_EQ(bg.find('\''), std::string::npos);
  // The returned pixbuf belongs to the test and is released below. No GError is taken; the file
  // name in the message has to do.
  GdkPixbuf* pb = gdk_pixbuf_new_from_file((kSkin + "/" + bg).c_str(), nullptr);
  ASSERT_TRUE(pb) << bg;
  EXPECT_GE(gdk_pixbuf_get_width(pb), 1000);
  EXPECT_GE(gdk_pixbuf_get_height(pb), 30);
  g_object_unref(pb);

  // The message dialog's text sits right of the 111 px mark.
  std::string inset = FindByName(msg, "TextLayout").attribute("inset").value();
  // stoi reads the leading number and stops at the comma, so "120,10,0,0" gives 120. An inset that
  // is missing or does not start with a number throws, which also fails the test.
  EXPECT_GE(std::stoi(inset), 111);

  // Row and favourite roots are the element controls themselves.
  EXPECT_STREQ(row.child("Window").child("ListContainerElement").name(), "ListContainerElement");
  pugi::xml_node favRoot = fav.child("Window").child("MenuElement");
  EXPECT_STREQ(favRoot.attribute("name").value(), "menu_fav_element");
  // A download starts running: the pause action shows, the others wait.
  for (const char* hidden : {"down_pause", "down_open", "down_folder"})
    EXPECT_STREQ(FindByName(row, hidden).attribute("visible").value(), "false") << hidden;
  // The delete button starts hidden too; the favourites menu in the render test turns it on for
  // one entry.
  EXPECT_STREQ(FindByName(fav, "favmenu_item_delete").attribute("visible").value(), "false");
}

// One image attribute of one control. Both rectangles are left, top, right, bottom; for corner the
// four numbers are border widths. They mean something only when the matching flag is true.
struct ImageRef {
  std::string layout, attribute, file;
  int source[4];
  bool hasSource;
  int corner[4];
  bool hasCorner;
};

// Succeeds only when all four numbers are read. "1,2,3" returns false although the first three
// slots have been written, so callers must go by the result and not by the array.
bool ParseRect(const std::string& text, int out[4]) {
  return std::sscanf(text.c_str(), "%d,%d,%d,%d", &out[0], &out[1], &out[2], &out[3]) == 4;
}

// Collects the image attributes of all elements in all layouts. An image used by several controls
// appears once for each use, because the source and corner may differ each time.
std::vector<ImageRef> ImageRefs() {
  // An attribute outside this set is ignored, so a new kind of image attribute must be added here
  // to be checked.
  static const std::set<std::string> kImageAttrs = {
      "bkimage",     "normalimage",   "hotimage",      "pushedimage",      "disabledimage",
      "focusedimage", "selectedimage", "selectedhotimage", "foreimage",      "icon"};
  // Splits the long form into pairs: "file='a.png' source='0,0,16,16'" gives file with a.png, then
  // source with 0,0,16,16.
  static const std::regex kKey("(\\w+)='([^']*)'");
  std::vector<ImageRef> refs;
  for (const char* f : kLayouts) {
    pugi::xml_document doc;
    doc.load_file((kSkin + "/" + f).c_str());
    for (pugi::xpath_node x : doc.select_nodes("//*")) {
      for (pugi::xml_attribute a : x.node().attributes()) {
        if (!kImageAttrs.count(a.name())) continue;
        ImageRef r{f, a.name(), "", {}, false, {}, false};
        std::string v = a.value();
        // Without a quote the whole value is the file name and there are no rectangles.
        if (v.find('\'') == std::string::npos) {
          r.file = v;
        } else {
          // The default-built iterator named end marks the end of the matches. Keys other than the
          // three below are passed over.
          for (std::sregex_iterator it(v.begin(), v.end(), kKey), end; it != end; ++it) {
            std::string key = (*it)[1], val = (*it)[2];
            if (key == "file") r.file = val;
            if (key == "source") r.hasSource = ParseRect(val, r.source);
            if (key == "corner") r.hasCorner = ParseRect(val, r.corner);
          }
        }
        refs.push_back(r);
      }
    }
  }
  return refs;
}

TEST(SkinImages, EveryNamedImageLoadsAndEverySourceRectFits) {
  std::vector<ImageRef> refs = ImageRefs();
  // Keeps the loop from passing just because the search found next to nothing.
  ASSERT_GT(refs.size(), 20u);
  for (const ImageRef& r : refs) {
    SCOPED_TRACE(r.layout + " " + r.attribute + " " + r.file);
    // Catches an empty attribute and a long form without a file key. An empty name would turn the
    // path below into the folder itself.
    ASSERT_FALSE(r.file.empty());
    EXPECT_EQ(r.file.find('\\'), std::string::npos) << "separators are '/'";
    GError* err = nullptr;
    // The animation loader also accepts still pictures, as a single frame, so GIF and PNG files go
    // through the same code.
    GdkPixbufAnimation* anim = gdk_pixbuf_animation_new_from_file((kSkin + "/" + r.file).c_str(), &err);
    ASSERT_TRUE(anim) << (err ? err->message : "");
    int w = gdk_pixbuf_animation_get_width(anim), h = gdk_pixbuf_animation_get_height(anim);
    g_object_unref(anim);
    // The corners must fit the area that is really drawn: the whole image, or the source rectangle
    // if there is one.
    int sw = w, sh = h;
    if (r.hasSource) {
      EXPECT_GE(r.source[0], 0);
      EXPECT_GE(r.source[1], 0);
      // Right and bottom lie one past the last pixel, so 0,0,16,16 is valid for a 16 x 16 image
      // and equality is allowed.
      EXPECT_LE(r.source[2], w);
      EXPECT_LE(r.source[3], h);
      // Strictly less, so an empty or reversed rectangle fails.
      EXPECT_LT(r.source[0], r.source[2]);
      EXPECT_LT(r.source[1], r.source[3]);
      // A source of 10,0,40,30 leaves an area of 30 x 30 for the corner check.
      sw = r.source[2] - r.source[0];
      sh = r.source[3] - r.source[1];
    }
    if (r.hasCorner) {
      // The left and right borders together may not be wider than the area. Corners of 4 and 4 fit
      // 8 pixels exactly but not 7, where they would overlap.
      EXPECT_LE(r.corner[0] + r.corner[2], sw);
      EXPECT_LE(r.corner[1] + r.corner[3], sh);
    }
  }
}

// Images the browser's code names itself.
TEST(SkinImages, ImagesNamedByTheProgram) {
  // Here the size must match exactly. The 111 pixel width of BK.png is the same number that the
  // message dialog's text inset has to reach.
  struct Case {
    const char* file;
    int w, h;
  } cases[] = {{"tabitemicon.png", 16, 16}, {"UI/MessageDialog/BK.png", 111, 120}};
  for (const Case& c : cases) {
    GdkPixbuf* pb = gdk_pixbuf_new_from_file((kSkin + "/" + c.file).c_str(), nullptr);
    ASSERT_TRUE(pb) << c.file;
    EXPECT_EQ(gdk_pixbuf_get_width(pb), c.w) << c.file;
    EXPECT_EQ(gdk_pixbuf_get_height(pb), c.h) << c.file;
    g_object_unref(pb);
  }
  GdkPixbufAnimation* gif = gdk_pixbuf_animation_new_from_file((kSkin + "/loading.gif").c_str(), nullptr);
  ASSERT_TRUE(gif);
  // A GIF with a single frame counts as a static image, so loading without an error is not enough.
  EXPECT_FALSE(gdk_pixbuf_animation_is_static_image(gif)) << "the loading icon must animate";
  g_object_unref(gif);
}

TEST(SkinImages, WindowIconLoadsWithTransparentCorners) {
  GError* err = nullptr;
  GdkPixbuf* icon = gdk_pixbuf_new_from_file((kSkin + "/skin.ico").c_str(), &err);
  ASSERT_TRUE(icon) << (err ? err->message : "");
  // The arithmetic below takes four bytes per pixel with alpha as the fourth, which holds only for
  // an image with an alpha channel.
  ASSERT_TRUE(gdk_pixbuf_get_has_alpha(icon));
  int w = gdk_pixbuf_get_width(icon), stride = gdk_pixbuf_get_rowstride(icon);
  EXPECT_GE(w, 16);
  const guchar* px = gdk_pixbuf_get_pixels(icon);
  EXPECT_EQ(px[3], 0) << "corner is transparent";
  // Half the width serves as row and as column, so the icon is taken to be square. For a width of
  // 32 and a stride of 128 the offset is 16 * 128 + 16 * 4 = 2112.
  const guchar* mid = px + (w / 2) * stride + (w / 2) * 4;
  EXPECT_EQ(mid[3], 255) << "centre is opaque";
  g_object_unref(icon);
}

// Reads a whole archive into memory as entry name to unpacked bytes. An archive that cannot be
// opened gives an empty map, so callers first check that the map they rely on is not empty.
std::map<std::string, std::string> ReadArchive(const std::string& path) {
  std::map<std::string, std::string> files;
  int err = 0;
  zip_t* z = zip_open(path.c_str(), ZIP_RDONLY, &err);
  if (!z) return files;
  zip_int64_t n = zip_get_num_entries(z, 0);
  for (zip_int64_t i = 0; i < n; ++i) {
    std::string name = zip_get_name(z, i, 0);
    zip_stat_t st;
    // Names ending in a slash are folders and hold no data. st is filled only when zip_stat_index
    // succeeds, so it must not be read before this test.
    if (name.back() == '/' || zip_stat_index(z, i, 0, &st) != 0) continue;
    // st.size is the unpacked size, so the buffer has room for the complete entry.
    std::string data(st.size, '\0');
    zip_file_t* zf = zip_fopen_index(z, i, 0);
    // An entry that cannot be opened is left out and then looks missing to the caller.
    if (!zf) continue;
    zip_fread(zf, data.data(), st.size);
    zip_fclose(zf);
    files[name] = data;
  }
  zip_close(z);
  return files;
}

// Every appearance item of the main menu names an archive and a window icon
// in the skin folder; all archives hold the same files.
TEST(SkinArchive, EveryAppearanceItemHasItsArchiveAndIcon) {
  pugi::xml_document menu;
  ASSERT_TRUE(menu.load_file((kSkin + "/Menu_Main.xml").c_str()));
  // skin.zip is the yardstick. Only names are compared with it, since the other skins are meant to
  // differ in content.
  std::map<std::string, std::string> base = ReadArchive(kSkin + "/skin.zip");
  ASSERT_FALSE(base.empty());
  int items = 0;
  for (pugi::xpath_node x : menu.select_nodes("//MenuElement[@name]")) {
    std::string name = x.node().attribute("name").value();
    // The browser treats names sorting at or after "menu_skin" as skin items.
    std::string lower = name;
    // tolower is undefined for negative values, and bytes of UTF-8 text can be negative as plain
    // char, hence the cast to unsigned char.
    for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    static const std::set<std::string> kCommands = {"menu_download", "menu_devtools", "menu_upgrade",
                                                    "menu_about",    "menu_fav",      "menu_fav_add"};
    // The order alone does not separate commands from skins: "menu_upgrade" sorts after
    // "menu_skin" because u follows s. The list of commands takes such names out first.
    if (kCommands.count(name) || lower < "menu_skin") continue;
    ++items;
    std::string text = x.node().attribute("text").value();
    SCOPED_TRACE(name + " " + text);
    // The item's visible text is also the file stem, so an item with the text 深色 needs 深色.zip and
    // 深色.ico. Changing the text means renaming both files.
    std::map<std::string, std::string> files = ReadArchive(kSkin + "/" + text + ".zip");
    // Equal counts together with the check that each base name is present prove that both archives
    // hold the same set of names.
    ASSERT_EQ(files.size(), base.size());
    for (const auto& f : base) EXPECT_TRUE(files.count(f.first)) << f.first;
    GdkPixbuf* icon = gdk_pixbuf_new_from_file((kSkin + "/" + text + ".ico").c_str(), nullptr);
    EXPECT_TRUE(icon);
    if (icon) g_object_unref(icon);
  }
  // Without a count the test would pass on a menu that has no appearance items at all. Adding a
  // skin means raising this number.
  EXPECT_EQ(items, 2);
}

// The dark skin's layouts keep no colour of the light palette.
TEST(SkinArchive, DarkLayoutsAreRecoloured) {
  std::map<std::string, std::string> dark = ReadArchive(kSkin + "/深色.zip");
  ASSERT_FALSE(dark.empty());
  for (const char* f : kLayouts) {
    ASSERT_TRUE(dark.count(f)) << f;
    std::string light = ReadFile(kSkin + "/" + f);
    // The folder holds the light skin, so an equal text means that this layout was not recoloured.
    EXPECT_NE(dark[f], light) << f;
    // The first two are the light strip and surface colours that the render test expects as
    // 0xDEE1E6 and 0xFFFFFF; the third is its information mark.
    for (const char* colour : {"#FFDEE1E6", "#FFFFFFFF", "#FF1A73E8"}) {
      EXPECT_EQ(dark[f].find(colour), std::string::npos) << f << " keeps " << colour;
    }
    pugi::xml_document doc;
    // Replacing colours must leave the layout well formed.
    EXPECT_TRUE(doc.load_string(dark[f].c_str())) << f;
  }
  EXPECT_NE(dark["UI/Main/bg.png"], ReadFile(kSkin + "/UI/Main/bg.png")) << "dark images";
}

TEST(SkinArchive, HoldsTheSameFilesAsTheFolder) {
  int err = 0;
  // The archive is read here step by step and not through ReadArchive, which skips unreadable
  // entries; this test has to report them.
  zip_t* z = zip_open((kSkin + "/skin.zip").c_str(), ZIP_RDONLY, &err);
  ASSERT_TRUE(z) << "skin.zip missing";
  std::set<std::string> names;
  zip_int64_t n = zip_get_num_entries(z, 0);
  for (zip_int64_t i = 0; i < n; ++i) {
    std::string name = zip_get_name(z, i, 0);
    if (name.back() == '/') continue;
    names.insert(name);
    zip_stat_t st;
    ASSERT_EQ(zip_stat_index(z, i, 0, &st), 0);
    std::string data(st.size, '\0');
    zip_file_t* zf = zip_fopen_index(z, i, 0);
    ASSERT_TRUE(zf) << name;
    // zip_fread returns the number of bytes read, or -1 on failure, so a short read is caught
    // before the contents are compared.
    EXPECT_EQ(zip_fread(zf, data.data(), st.size), static_cast<zip_int64_t>(st.size));
    zip_fclose(zf);
    // This direction covers what is in the archive: each entry must equal the file of the same
    // name in the folder.
    EXPECT_EQ(data, ReadFile(kSkin + "/" + name)) << name << " differs from the folder";
  }
  zip_close(z);
  // The other direction covers only what is used: layouts, their images and two images named by
  // code. Another file in the folder may be absent from the archive.
  for (const char* f : kLayouts) EXPECT_TRUE(names.count(f)) << f << " not in skin.zip";
  // The name is compared as text with the entry names, so case and separators in the layout must
  // match the archive exactly.
  for (const ImageRef& r : ImageRefs()) EXPECT_TRUE(names.count(r.file)) << r.file << " not in skin.zip";
  EXPECT_TRUE(names.count("tabitemicon.png"));
  EXPECT_TRUE(names.count("UI/MessageDialog/BK.png"));
}

}  // namespace

namespace {

// The offline pages link only to each other: every local href and src names
// a shipped file, and nothing reaches the network.
TEST(StartPages, LocalLinksResolveAndNothingIsRemote) {
  const std::string dir = PAGES_BIN_DIR;
  const char* const pages[] = {"start.html", "popup.html", "popup-child.html", "close-rules.html",
                               "window-state.html"};
  // The outer group does not capture, so the link target is group 1. Links must be written with
  // double quotes to be seen here.
  static const std::regex kRef("(?:href|src)=\"([^\"]*)\"");
  for (const char* page : pages) {
    std::string html = ReadFile(dir + "/" + page);
    ASSERT_FALSE(html.empty()) << page;
    EXPECT_NE(html.find("<title>"), std::string::npos) << page;
    for (std::sregex_iterator it(html.begin(), html.end(), kRef), end; it != end; ++it) {
      std::string ref = (*it)[1];
      // rfind with position 0 tests for a prefix. Such links run code and name no file.
      if (ref.rfind("javascript:", 0) == 0) continue;
      EXPECT_EQ(ref.find("://"), std::string::npos) << page << " reaches out: " << ref;
      // Drops the query and the fragment: "popup-child.html?n=1" is cut at index 16 and leaves
      // "popup-child.html". Without either mark the whole text is kept.
      std::string file = ref.substr(0, ref.find_first_of("?#"));
      // ReadFile gives an empty string for a missing file, so an empty page or script fails here
      // as well.
      EXPECT_FALSE(ReadFile(dir + "/" + file).empty()) << page << " -> " << ref;
    }
  }
  // The view tests depend on these two pieces of the pages. Checking the text needs no display.
  EXPECT_NE(ReadFile(dir + "/popup.html").find("window.open("), std::string::npos);
  EXPECT_NE(ReadFile(dir + "/popup-child.html").find("\"closeme\""), std::string::npos);
}

}  // namespace
