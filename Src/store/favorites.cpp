/*
 * Holds the favourites as heap records owned by one global list and carries them to and from an
 * XML file. Additions by the user go through Add, which looks for the address first and hands only
 * new ones to Append; Load calls Append directly, so both paths meet the same limit test. The free
 * functions at the end tie the global list to its path.
 */
#include "store/favorites.h"

#include "store/xml_file.h"
#include "util/win_util.h"

FavoriteList g_FavoriteList(15);

namespace {
const WCHAR kCaption[] = u"添加收藏夹";
const WCHAR kOverwrite[] = u"收藏的网址已经存在，是否要覆盖？";
const WCHAR kFull[] = u"收藏的网址已超过最大允许的数量!";
}  // namespace

int FavoriteList::Append(const FavoriteRecord& record) {
  // The size is tested before the push: with limit 15, a list of 15 still takes one more, and
  // refusal starts at 16 entries.
  if (int(items.size()) > limit) {
    MessageBoxW(nullptr, kFull, kCaption, MB_ICONINFORMATION);
    return 0;
  }
  items.push_back(new FavoriteRecord(record));
  return 1;
}

int FavoriteList::Add(const FavoriteRecord& record) {
  for (FavoriteRecord* item : items) {
    if (item->url != record.url) continue;
    // Overwriting assigns into the existing record, so its place in the order and pointers to it
    // stay valid.
    if (MessageBoxW(nullptr, kOverwrite, kCaption, MB_YESNO) != IDYES) return 0;
    *item = record;
    return 1;
  }
  return Append(record);
}

int FavoriteList::Remove(FavoriteRecord* record) {
  for (auto it = items.begin(); it != items.end(); ++it) {
    // Compares pointers, so an equal copy held elsewhere is not found. The loop must end after
    // erase, which invalidates the iterator.
    if (*it == record) {
      items.erase(it);
      return 1;
    }
  }
  return 0;
}

void FavoriteList::Clear() {
  for (FavoriteRecord* item : items) delete item;
  items.clear();
}

// The list is not cleared first, so a second call appends the file's entries again.
void FavoriteList::Load(const CStringW& path) {
  if (path.IsEmpty()) return;
  pugi::xml_document document;
  if (store::LoadXmlFile(path, &document) != store::LoadResult::kLoaded) return;
  for (pugi::xml_node item : document.child("urls").children()) {
    // Skips comments and stray text between the elements.
    if (item.type() != pugi::node_element) continue;
    FavoriteRecord record;
    record.url = store::FromXml(item.attribute("url").value());
    record.title = store::FromXml(item.attribute("title").value());
    record.icon = store::FromXml(item.attribute("icon").value());
    Append(record);
  }
}

bool FavoriteList::Save(const CStringW& path) const {
  if (path.IsEmpty()) return false;
  pugi::xml_document document;
  pugi::xml_node root = document.append_child("urls");
  for (const FavoriteRecord* record : items) {
    if (record->url == u"about:blank") continue;
    pugi::xml_node item = root.append_child("item");
    item.append_attribute("url").set_value(store::ToXml(record->url).c_str());
    item.append_attribute("title").set_value(store::ToXml(record->title).c_str());
    item.append_attribute("icon").set_value(store::ToXml(record->icon).c_str());
  }
  return store::SaveXmlFile(path, document);
}

CStringW StoreFolder() {
  CStringW appData = GetAppDataFolder();
  return appData.IsEmpty() ? CStringW() : appData + u"\\ZURudovuvUra";
}

CStringW FavoritesFile() {
  CStringW folder = StoreFolder();
  return folder.IsEmpty() ? CStringW() : folder + u"\\FavAddress.xml";
}

int AddFavorite(FavoriteRecord record) { return g_FavoriteList.Add(record); }

int RemoveFavorite(FavoriteRecord* record) { return g_FavoriteList.Remove(record); }

void LoadFavorites() { g_FavoriteList.Load(FavoritesFile()); }

void SaveFavorites() {
  CStringW folder = StoreFolder();
  if (folder.IsEmpty()) return;
  // SaveXmlFile creates the file but no folders, so the folder has to exist before it runs.
  SHCreateDirectoryExW(nullptr, folder, nullptr);
  g_FavoriteList.Save(FavoritesFile());
}
