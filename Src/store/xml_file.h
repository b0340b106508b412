// Loading and saving the stores' XML files without losing them.
#pragma once

#include <windows.h>

#include <pugixml.hpp>

namespace store {

enum class LoadResult { kLoaded, kMissing, kUnreadable, kMalformed };

// Parses the file. A file that exists but cannot be read or does not parse
// is renamed to "<path>.bad" (replacing an older one), so that the next save
// does not take its place.
LoadResult LoadXmlFile(const CStringW& path, pugi::xml_document* document);

// Writes the document (tab indent, UTF-8, declaration) to "<path>.new" and
// replaces the file with it; on any failure the old file stays as it was.
bool SaveXmlFile(const CStringW& path, const pugi::xml_document& document);

// CStringW <-> the library's UTF-8.
std::string ToXml(const CStringW& text);
CStringW FromXml(const char* text);

}  // namespace store
