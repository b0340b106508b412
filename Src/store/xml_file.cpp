/*
 * Moves XML documents between pugixml and disk so that a failed step costs no data. Loading reads
 * the whole file into memory before parsing and sets a bad file aside; saving serialises into
 * memory, writes a second file and then renames it over the first.
 */
#include "store/xml_file.h"

#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <string>

namespace store {

std::string ToXml(const CStringW& text) { return text.ToUtf8(); }

CStringW FromXml(const char* text) { return CStringW(CA2W(text ? text : "")); }

LoadResult LoadXmlFile(const CStringW& path, pugi::xml_document* document) {
  FILE* file = _wfopen(path, u"rb");
  if (!file) {
    // Only a path that does not exist counts as missing; other open errors, such as denied access,
    // take the rename below.
    if (errno == ENOENT || errno == ENOTDIR) return LoadResult::kMissing;
    MoveFileExW(path, path + u".bad", MOVEFILE_REPLACE_EXISTING);  // not lost to the next save either
    return LoadResult::kUnreadable;
  }
  std::string data;
  char buffer[65536];
  size_t n;
  while ((n = fread(buffer, 1, sizeof buffer, file)) > 0) data.append(buffer, n);
  // The stream's error flag has to be read before fclose ends the stream.
  bool readError = ferror(file) != 0;
  fclose(file);
  if (readError) {
    MoveFileExW(path, path + u".bad", MOVEFILE_REPLACE_EXISTING);
    return LoadResult::kUnreadable;
  }
  if (document->load_buffer(data.data(), data.size())) return LoadResult::kLoaded;
  MoveFileExW(path, path + u".bad", MOVEFILE_REPLACE_EXISTING);
  return LoadResult::kMalformed;
}

namespace {
struct StringWriter : pugi::xml_writer {
  std::string text;
  // pugixml may deliver the output in several pieces, so each is appended.
  void write(const void* data, size_t size) override { text.append(static_cast<const char*>(data), size); }
};
}  // namespace

bool SaveXmlFile(const CStringW& path, const pugi::xml_document& document) {
  StringWriter writer;
  document.save(writer, "\t", pugi::format_default, pugi::encoding_auto);
  CStringW temp = path + u".new";
  FILE* file = _wfopen(temp, u"wb");
  if (!file) return false;
  bool ok = fwrite(writer.text.data(), 1, writer.text.size(), file) == writer.text.size();
  // The call stands before "&& ok" so that it runs even after an earlier failure; the same order
  // below makes sure the file gets closed.
  ok = fflush(file) == 0 && ok;
  // The data is forced to disk before the rename, so the final name does not point to unwritten
  // content after a crash.
  ok = fsync(fileno(file)) == 0 && ok;
  ok = fclose(file) == 0 && ok;
  if (ok && MoveFileExW(temp, path, MOVEFILE_REPLACE_EXISTING)) return true;
  DeleteFileW(temp);
  return false;
}

}  // namespace store
