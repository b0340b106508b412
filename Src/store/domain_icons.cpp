/*
 * Keeps a list of domains with their icons in memory and reads and writes it as XML. The list owns
 * its heap records, and a mutex guards them in each method, file access included. The free
 * functions apply it to one global list and a file in the store folder.
 */
#include "store/domain_icons.h"

#include "store/favorites.h"
#include "store/xml_file.h"

// Allocated and not deleted, so the list stays usable while other static objects are destroyed at
// exit.
DomainIconList& g_DomainIconList = *new DomainIconList;

// Duplicates are kept, and since Find returns the first match, an icon added later for the same
// domain does not replace the earlier one.
void DomainIconList::Add(const CStringW& domain, const CStringW& icon) {
  auto* record = new DomainIconRecord{domain, icon};
  std::lock_guard<std::mutex> lock(mutex_);
  items_.push_back(record);
}

CStringW DomainIconList::Find(const CStringW& domain) const {
  std::lock_guard<std::mutex> lock(mutex_);
  for (const DomainIconRecord* record : items_)
    if (record->domain == domain) return record->icon;
  return CStringW();
}

void DomainIconList::Clear() {
  std::lock_guard<std::mutex> lock(mutex_);
  for (DomainIconRecord* record : items_) delete record;
  items_.clear();
}

size_t DomainIconList::Count() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return items_.size();
}

// Appends to what is already there, so loading twice doubles the entries. A file that fails to
// load leaves the list as it was.
void DomainIconList::Load(const CStringW& path) {
  if (path.IsEmpty()) return;
  std::lock_guard<std::mutex> lock(mutex_);
  pugi::xml_document document;
  if (store::LoadXmlFile(path, &document) != store::LoadResult::kLoaded) return;
  for (pugi::xml_node item : document.child("urls").children()) {
    // Skips comments and stray text between the elements.
    if (item.type() != pugi::node_element) continue;
    items_.push_back(new DomainIconRecord{store::FromXml(item.attribute("domain").value()),
                                          store::FromXml(item.attribute("icon").value())});
  }
}

bool DomainIconList::Save(const CStringW& path) const {
  if (path.IsEmpty()) return false;
  std::lock_guard<std::mutex> lock(mutex_);
  pugi::xml_document document;
  pugi::xml_node root = document.append_child("urls");
  for (const DomainIconRecord* record : items_) {
    // Blank pages can have an icon while the program runs, but it is not stored.
    if (record->domain == u"about:blank") continue;
    pugi::xml_node item = root.append_child("item");
    item.append_attribute("domain").set_value(store::ToXml(record->domain).c_str());
    item.append_attribute("icon").set_value(store::ToXml(record->icon).c_str());
  }
  return store::SaveXmlFile(path, document);
}

CStringW DomainIconsFile() {
  CStringW folder = StoreFolder();
  return folder.IsEmpty() ? CStringW() : folder + u"\\DomainIcon.xml";
}

void AddDomainIcon(const CStringW& domain, const CStringW& icon) { g_DomainIconList.Add(domain, icon); }

CStringW FindDomainIcon(const CStringW& domain) { return g_DomainIconList.Find(domain); }

void LoadDomainIcons() { g_DomainIconList.Load(DomainIconsFile()); }

void SaveDomainIcons() {
  CStringW folder = StoreFolder();
  if (folder.IsEmpty()) return;
  // The folder has to exist before the file can be written into it.
  SHCreateDirectoryExW(nullptr, folder, nullptr);
  g_DomainIconList.Save(DomainIconsFile());
}
