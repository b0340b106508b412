// The user's favourites: an ordered list kept in "FavAddress.xml" under the
// application-data folder between runs.
#pragma once

#include <windows.h>

#include <vector>

struct FavoriteRecord {
  CStringW url;  // the identity of a favourite, compared exactly
  CStringW title;
  CStringW icon;
};

class FavoriteList {
 public:
  explicit FavoriteList(int limit) : limit(limit) {}
  ~FavoriteList() { Clear(); }
  FavoriteList(const FavoriteList&) = delete;
  FavoriteList& operator=(const FavoriteList&) = delete;

  // 1 stored or overwritten, 0 not stored. An address already in the list
  // asks whether to overwrite it; a list holding more than its limit refuses
  // a new one with a message.
  int Add(const FavoriteRecord& record);
  // 1 when the record (by identity) was in the list and is removed; the
  // record itself stays with the caller.
  int Remove(FavoriteRecord* record);
  // Appends the entries of the file; a missing or damaged file adds nothing
  // (a damaged one is kept aside as "<path>.bad").
  void Load(const CStringW& path);
  // Writes every favourite except "about:blank" ones; the old file stays
  // until the new one is complete.
  bool Save(const CStringW& path) const;
  void Clear();

  std::vector<FavoriteRecord*> items;  // insertion order = menu and file order; owned
  int limit;

 private:
  // Appends a new record unless the list holds more than its limit.
  int Append(const FavoriteRecord& record);
};

extern FavoriteList g_FavoriteList;  // limit 15

int AddFavorite(FavoriteRecord record);
int RemoveFavorite(FavoriteRecord* record);
void LoadFavorites();
void SaveFavorites();

// appData\ZURudovuvUra, and the two store files in it; empty when there is
// no application-data folder.
CStringW StoreFolder();
CStringW FavoritesFile();
