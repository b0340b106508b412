// Site icons: for each site key the local favicon file, kept in
// "DomainIcon.xml" between runs. Favicon workers append from their threads,
// so every operation holds the list's lock.
#pragma once

#include <windows.h>

#include <mutex>
#include <vector>

struct DomainIconRecord {
  CStringW domain;
  CStringW icon;
};

class DomainIconList {
 public:
  DomainIconList() = default;
  ~DomainIconList() { Clear(); }
  DomainIconList(const DomainIconList&) = delete;
  DomainIconList& operator=(const DomainIconList&) = delete;

  // No limit, no duplicate check.
  void Add(const CStringW& domain, const CStringW& icon);
  // The icon of the first entry for the domain (exact match), or empty.
  CStringW Find(const CStringW& domain) const;
  void Load(const CStringW& path);
  bool Save(const CStringW& path) const;
  void Clear();
  size_t Count() const;

 private:
  mutable std::mutex mutex_;
  std::vector<DomainIconRecord*> items_;
};

// Never destroyed: a favicon worker may still append while the process ends.
extern DomainIconList& g_DomainIconList;

void AddDomainIcon(const CStringW& domain, const CStringW& icon);
CStringW FindDomainIcon(const CStringW& domain);
void LoadDomainIcons();
void SaveDomainIcons();
CStringW DomainIconsFile();
