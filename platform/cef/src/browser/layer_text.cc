// The layer's own texts in the locale the application set: a small table
// for the menu items and dialog texts, GTK's own translations for the
// standard buttons.
#include "layer_text.h"

#include <libintl.h>

#include <cstdint>
#include <cstring>
#include <fstream>
#include <iterator>
#include <map>
#include <mutex>

namespace cef_internal {

namespace {

// Supplies labels from two sources, chosen by a single locale string that SetLayerLocale stores.
// LocalText picks from a built-in English and Chinese table, while GtkButtonText looks a label up
// in GTK's message catalogue and falls back to the label itself. Catalogues are parsed once per
// locale and cached for the life of the process. This mutex guards both the locale and that cache,
// and it is not recursive. MnemonicLabel is independent of the locale and converts access-key
// markers for GTK.
std::mutex g_lock;
std::string g_locale;

// Tests the language prefix alone, so "zh-CN" and "zh-TW" share the Chinese column. An empty
// locale is not Chinese and gets English.
bool IsChinese(const std::string& locale) { return locale.compare(0, 2, "zh") == 0; }

struct Entry {
  LayerText id;
  const char16_t* en;
  const char16_t* zh;
};

const Entry kTexts[] = {
    {LayerText::kBack, u"&Back", u"返回(&B)"},
    {LayerText::kForward, u"&Forward", u"前进(&F)"},
    {LayerText::kReload, u"&Reload", u"重新加载(&R)"},
    {LayerText::kPrint, u"&Print...", u"打印(&P)..."},
    {LayerText::kViewSource, u"View s&ource", u"查看网页源代码(&V)"},
    {LayerText::kUndo, u"&Undo", u"撤消(&U)"},
    {LayerText::kRedo, u"&Redo", u"重做(&R)"},
    {LayerText::kCut, u"Cu&t", u"剪切(&T)"},
    {LayerText::kCopy, u"&Copy", u"复制(&C)"},
    {LayerText::kPaste, u"&Paste", u"粘贴(&P)"},
    {LayerText::kDelete, u"&Delete", u"删除(&D)"},
    {LayerText::kSelectAll, u"Select &All", u"全选(&A)"},
    {LayerText::kPageSays, u"The page at %s says:", u"网址为“%s”的网页显示："},
    {LayerText::kLeaveTitle, u"Confirm Navigation", u"确认离开"},
    {LayerText::kLeaveMessage, u"Are you sure you want to leave this page?", u"确定要离开此页吗？"},
    {LayerText::kLeave, u"&Leave this Page", u"离开此页(&L)"},
    {LayerText::kStay, u"&Stay on this Page", u"留在此页(&S)"},
};

// A gettext catalogue (.mo) read as it stands, so the application's locale
// need not be the process's.
class Catalogue {
 public:
  // A missing, short or malformed catalogue leaves data_ empty, which Find treats as having no
  // translations.
  explicit Catalogue(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    data_.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    uint32_t magic = Word(0);
    // A byte-reversed magic means the catalogue was written with the other byte order. swap_ must
    // be set before the header words below are read through Word.
    if (magic == 0xde120495) swap_ = true;
    if (data_.size() < 28 || (magic != 0x950412de && magic != 0xde120495)) {
      data_.clear();
      return;
    }
    count_ = Word(8);
    originals_ = Word(12);
    translations_ = Word(16);
    // Each table holds count_ descriptors of 8 bytes, a length and an offset. The sums are done in
    // 64 bits so that large header values can't wrap past the size check.
    if (uint64_t(originals_) + 8ull * count_ > data_.size() || uint64_t(translations_) + 8ull * count_ > data_.size())
      data_.clear();
  }

  // The translation of msgid, empty when there is none. The originals are
  // sorted, so a binary search finds it.
  std::string Find(const char* msgid) const {
    if (data_.empty()) return std::string();
    uint32_t lo = 0, hi = count_;
    while (lo < hi) {
      uint32_t mid = lo + (hi - lo) / 2;
      std::string original = String(originals_ + 8 * mid);
      int c = original.compare(msgid);
      // The two tables run in parallel: the translation has the same index as its original.
      if (c == 0) return String(translations_ + 8 * mid);
      if (c < 0) lo = mid + 1;
      else hi = mid;
    }
    return std::string();
  }

 private:
  // Reads past the end give 0 instead of failing, so the constructor can ask for the magic before
  // it checks the size. memcpy avoids an unaligned access.
  uint32_t Word(size_t at) const {
    if (at + 4 > data_.size()) return 0;
    uint32_t v;
    memcpy(&v, data_.data() + at, 4);
    return swap_ ? __builtin_bswap32(v) : v;
  }
  // The descriptor is the position of a length and offset pair, not of the text itself.
  std::string String(size_t descriptor) const {
    uint32_t length = Word(descriptor), offset = Word(descriptor + 4);
    if (uint64_t(offset) + length > data_.size()) return std::string();
    return std::string(data_.data() + offset, length);
  }

  std::string data_;
  bool swap_ = false;
  uint32_t count_ = 0, originals_ = 0, translations_ = 0;
};

// GTK's catalogue for the locale ("zh-CN": zh_CN, then zh).
const Catalogue& GtkCatalogue(const std::string& locale) {
  // Callers must hold g_lock, as GtkButtonText does, because this map has no lock of its own.
  // Entries are never deleted, so the returned references stay valid.
  static std::map<std::string, Catalogue*> loaded;
  auto it = loaded.find(locale);
  if (it != loaded.end()) return *it->second;
  const char* bound = bindtextdomain("gtk30", nullptr);
  std::string dir = bound ? bound : "/usr/share/locale";
  std::string name = locale;
  for (char& c : name)
    if (c == '-') c = '_';
  Catalogue* found = nullptr;
  for (const std::string& candidate : {name, name.substr(0, name.find('_'))}) {
    if (candidate.empty()) continue;
    Catalogue* c = new Catalogue(dir + "/" + candidate + "/LC_MESSAGES/gtk30.mo");
    // Looking up a stock label tells a usable catalogue from one that is absent or lacks the
    // label; in the latter cases the next candidate is tried.
    if (!c->Find("_OK").empty()) {
      found = c;
      break;
    }
    delete c;
  }
  // An empty catalogue is cached too, so a locale without translations does not go back to disk on
  // every lookup.
  if (!found) found = new Catalogue(std::string());
  loaded[locale] = found;
  return *found;
}

}  // namespace

void SetLayerLocale(const std::string& locale) {
  std::lock_guard<std::mutex> guard(g_lock);
  g_locale = locale;
}

std::string LayerLocale() {
  std::lock_guard<std::mutex> guard(g_lock);
  return g_locale;
}

std::u16string LocalText(LayerText id) {
  bool zh = IsChinese(LayerLocale());
  for (const Entry& e : kTexts)
    if (e.id == id) return zh ? e.zh : e.en;
  return std::u16string();
}

// LayerLocale takes g_lock itself, so it has to be called before the lock is taken here; the other
// order would deadlock. English returns msgid directly because GTK's labels are already in
// English.
std::string GtkButtonText(const char* msgid) {
  std::string locale = LayerLocale();
  if (locale.empty() || locale.compare(0, 2, "en") == 0) return msgid;
  std::lock_guard<std::mutex> guard(g_lock);
  std::string text = GtkCatalogue(locale).Find(msgid);
  return text.empty() ? msgid : text;
}

// Underscores are doubled because GTK would otherwise read them as mnemonics: "A&&B_C &D" becomes
// "A&B__C _D".
std::string MnemonicLabel(const std::u16string& label) {
  std::string text;
  std::u16string out;
  for (size_t i = 0; i < label.size(); ++i) {
    // The doubled marker must be tested first, or "&&" would come out as two mnemonic marks
    // instead of a literal ampersand.
    if (label[i] == u'&' && i + 1 < label.size() && label[i + 1] == u'&') {
      out += u'&';
      ++i;
    } else if (label[i] == u'&') {
      out += u'_';
    } else if (label[i] == u'_') {
      out += u"__";
    } else {
      out += label[i];
    }
  }
  gchar* utf8 = g_utf16_to_utf8(reinterpret_cast<const gunichar2*>(out.data()), glong(out.size()), nullptr, nullptr,
                                nullptr);
  // The conversion gives null for invalid UTF-16, such as an unpaired surrogate; the result is
  // then an empty label.
  if (utf8) text = utf8;
  g_free(utf8);
  return text;
}

}  // namespace cef_internal
