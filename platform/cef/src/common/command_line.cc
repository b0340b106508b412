// Command lines: "--name=value", "--name", "-name", or "name" when given to
// AppendSwitch; arguments after "--" are never switches.
#include <fstream>
#include <mutex>
#include <sstream>
#include <vector>

#include "include/cef_command_line.h"

namespace {

// Takes off two dashes at most, so "---x" becomes "-x" and "--" becomes empty.
std::u16string StripDashes(const std::u16string& name) {
  size_t i = 0;
  while (i < name.size() && i < 2 && name[i] == u'-') ++i;
  return name.substr(i);
}

std::u16string Lower(std::u16string s) {
  // ASCII letters only, so the result does not depend on the locale.
  for (auto& c : s) if (c >= u'A' && c <= u'Z') c = c - u'A' + u'a';
  return s;
}

// An empty string needs quotes too, or it would vanish when the line is split again.
bool NeedsQuotes(const std::u16string& s) {
  return s.empty() || s.find_first_of(u" \t\"") != std::u16string::npos;
}

std::u16string Quote(const std::u16string& s) {
  if (!NeedsQuotes(s)) return s;
  std::u16string out = u"\"";
  for (char16_t c : s) {
    // a"b is written as "a\"b", which SplitCommandLine turns back into a"b.
    if (c == u'"') out += u'\\';
    out += c;
  }
  return out + u"\"";
}

// Splits like a shell would for double quotes and backslash-escaped quotes.
std::vector<std::u16string> SplitCommandLine(const std::u16string& line) {
  std::vector<std::u16string> out;
  std::u16string cur;
  // `in_token` is kept apart from `cur` being empty so that "" still yields an empty token, while
  // a run of spaces yields none.
  bool in_token = false, quoted = false;
  for (size_t i = 0; i < line.size(); ++i) {
    char16_t c = line[i];
    // A backslash is special only right before a quote; elsewhere, as in C:\dir, it is an ordinary
    // character.
    if (c == u'\\' && i + 1 < line.size() && line[i + 1] == u'"') {
      cur += u'"';
      in_token = true;
      ++i;
    } else if (c == u'"') {
      // Quotes may open and close inside a token: --name="a b" is the one token --name=a b.
      quoted = !quoted;
      in_token = true;
    } else if (!quoted && (c == u' ' || c == u'\t' || c == u'\n' || c == u'\r')) {
      if (in_token) out.push_back(cur);
      cur.clear();
      in_token = false;
    } else {
      cur += c;
      in_token = true;
    }
  }
  // The last token has no blank after it; an unclosed quote runs to the end of the line.
  if (in_token) out.push_back(cur);
  return out;
}

// Switches are stored under their Key, without dashes and in lower case, and lookups go through
// Key as well, so "--Foo", "-foo" and "foo" name the same switch. On a read-only object the
// changing methods return without doing anything.
class CommandLine : public CefCommandLine {
 public:
  explicit CommandLine(bool read_only = false) : read_only_(read_only) {}

  bool IsValid() override { return true; }
  bool IsReadOnly() override { return read_only_; }
  // The copy can be changed even when this object is read-only. Only this object's mutex is
  // needed, since nobody else has the copy yet.
  CefRefPtr<CefCommandLine> Copy() override {
    CefRefPtr<CommandLine> copy = new CommandLine;
    std::lock_guard<std::mutex> lock(mutex_);
    copy->program_ = program_;
    copy->switches_ = switches_;
    copy->arguments_ = arguments_;
    return copy.get();
  }
  void InitFromArgv(int argc, const char* const* argv) override {
    std::vector<std::u16string> tokens;
    for (int i = 0; i < argc; ++i) tokens.push_back(CefString(argv[i] ? argv[i] : "").str());
    InitFromTokens(tokens);
  }
  void InitFromString(const CefString& command_line) override {
    InitFromTokens(SplitCommandLine(command_line.str()));
  }
  void Reset() override {
    if (read_only_) return;
    std::lock_guard<std::mutex> lock(mutex_);
    program_.clear();
    switches_.clear();
    arguments_.clear();
  }
  void GetArgv(std::vector<CefString>& argv) override {
    std::lock_guard<std::mutex> lock(mutex_);
    argv.clear();
    argv.push_back(program_);
    // Switches come before all arguments, whatever order they were given in: "app file --x=1"
    // comes back as app, --x=1, file.
    for (auto& s : switches_) argv.push_back(SwitchText(s));
    for (auto& a : arguments_) argv.push_back(a);
  }
  CefString GetCommandLineString() override {
    std::lock_guard<std::mutex> lock(mutex_);
    std::u16string out = Quote(program_);
    // The switch is quoted as a whole: the value "a b" gives "--name=a b" with the quotes around
    // name and value together.
    for (auto& s : switches_) out += u" " + Quote(SwitchText(s));
    for (auto& a : arguments_) out += u" " + Quote(a);
    return out;
  }
  CefString GetProgram() override {
    std::lock_guard<std::mutex> lock(mutex_);
    return program_;
  }
  void SetProgram(const CefString& program) override {
    if (read_only_) return;
    std::lock_guard<std::mutex> lock(mutex_);
    program_ = program.str();
  }
  bool HasSwitches() override {
    std::lock_guard<std::mutex> lock(mutex_);
    return !switches_.empty();
  }
  bool HasSwitch(const CefString& name) override {
    std::lock_guard<std::mutex> lock(mutex_);
    return Find(Key(name)) != nullptr;
  }
  CefString GetSwitchValue(const CefString& name) override {
    std::lock_guard<std::mutex> lock(mutex_);
    const Switch* s = Find(Key(name));
    // An absent switch and one without a value both give an empty string; HasSwitch tells them
    // apart.
    return s ? s->value : std::u16string();
  }
  void GetSwitches(SwitchMap& switches) override {
    std::lock_guard<std::mutex> lock(mutex_);
    switches.clear();
    for (auto& s : switches_) switches[s.name] = s.value;
  }
  void AppendSwitch(const CefString& name) override { AppendSwitchWithValue(name, CefString()); }
  void AppendSwitchWithValue(const CefString& name, const CefString& value) override {
    if (read_only_) return;
    std::u16string key = Key(name);
    // A name that is empty or only one or two dashes adds nothing.
    if (key.empty()) return;
    std::lock_guard<std::mutex> lock(mutex_);
    for (auto& s : switches_) {
      if (s.name == key) {  // a later value replaces the earlier one
        s.value = value.str();
        return;
      }
    }
    switches_.push_back({key, value.str()});
  }
  bool HasArguments() override {
    std::lock_guard<std::mutex> lock(mutex_);
    return !arguments_.empty();
  }
  void GetArguments(ArgumentList& arguments) override {
    std::lock_guard<std::mutex> lock(mutex_);
    arguments.assign(arguments_.begin(), arguments_.end());
  }
  void AppendArgument(const CefString& argument) override {
    if (read_only_) return;
    std::lock_guard<std::mutex> lock(mutex_);
    arguments_.push_back(argument.str());
  }
  void PrependWrapper(const CefString& wrapper) override {
    if (read_only_ || wrapper.empty()) return;
    std::vector<std::u16string> parts = SplitCommandLine(wrapper.str());
    std::lock_guard<std::mutex> lock(mutex_);
    std::vector<std::u16string> rest(parts.begin() + 1, parts.end());
    rest.push_back(program_);
    arguments_.insert(arguments_.begin(), rest.begin(), rest.end());
    program_ = parts[0];
  }

  // "app --Foo=a=b -x file -- -y" gives the program app, the switches foo with value "a=b" and x
  // with none, and the arguments file and -y.
  void InitFromTokens(const std::vector<std::u16string>& tokens) {
    if (read_only_) return;
    // Must come before the lock below: Reset takes the same mutex, which is not recursive.
    Reset();
    if (tokens.empty()) return;
    std::lock_guard<std::mutex> lock(mutex_);
    program_ = tokens[0];
    bool only_args = false;
    for (size_t i = 1; i < tokens.size(); ++i) {
      const std::u16string& t = tokens[i];
      if (only_args) {
        arguments_.push_back(t);
      } else if (t == u"--") {
        only_args = true;
      } else if (t.size() > 1 && t[0] == u'-') {
        std::u16string body = StripDashes(t);
        // The first "=" ends the name. Later ones belong to the value, which also keeps its case.
        size_t eq = body.find(u'=');
        std::u16string key = Lower(eq == std::u16string::npos ? body : body.substr(0, eq));
        std::u16string value = eq == std::u16string::npos ? std::u16string() : body.substr(eq + 1);
        bool found = false;
        for (auto& s : switches_) {
          // A repeated switch keeps its first position and takes the last value.
          if (s.name == key) { s.value = value; found = true; }
        }
        if (!found && !key.empty()) switches_.push_back({key, value});
      } else {
        arguments_.push_back(t);
      }
    }
  }

  // Sets the flag without the mutex, so call it before other threads can see the object.
  void MakeReadOnly() { read_only_ = true; }

 private:
  struct Switch {
    std::u16string name;
    std::u16string value;
  };
  static std::u16string Key(const CefString& name) { return Lower(StripDashes(name.str())); }
  static std::u16string SwitchText(const Switch& s) {
    // With an empty value the "=" is dropped: "--name=" is written back as "--name".
    return s.value.empty() ? u"--" + s.name : u"--" + s.name + u"=" + s.value;
  }
  // Call with the mutex held. The pointer is into switches_, so it is good only until the lock is
  // released or the list changes.
  const Switch* Find(const std::u16string& key) const {
    for (auto& s : switches_) if (s.name == key) return &s;
    return nullptr;
  }

  bool read_only_;
  // Guards the program, switches and arguments, but not read_only_.
  std::mutex mutex_;
  std::u16string program_;
  std::vector<Switch> switches_;  // in the order given
  std::vector<std::u16string> arguments_;
  IMPLEMENT_REFCOUNTING(CommandLine);
};

// The process's own arguments, from /proc/self/cmdline.
std::vector<std::u16string> ProcessArguments() {
  std::ifstream in("/proc/self/cmdline", std::ios::binary);
  std::stringstream buffer;
  buffer << in.rdbuf();
  std::string all = buffer.str();
  std::vector<std::u16string> out;
  size_t start = 0;
  // Each argument ends in a NUL, so an empty argument in the middle is kept and the final NUL adds
  // no extra one.
  while (start < all.size()) {
    size_t end = all.find('\0', start);
    if (end == std::string::npos) end = all.size();
    out.push_back(CefString(all.substr(start, end - start)).str());
    start = end + 1;
  }
  return out;
}

}  // namespace

CefRefPtr<CefCommandLine> CefCommandLine::CreateCommandLine() { return new CommandLine; }

CefRefPtr<CefCommandLine> CefCommandLine::GetGlobalCommandLine() {
  // Built once, on the first call, even if several threads arrive together. The extra reference is
  // never released, so the object outlives every caller's pointer.
  static CommandLine* global = [] {
    CommandLine* line = new CommandLine;
    line->AddRef();
    // Has to run before MakeReadOnly, as InitFromTokens does nothing on a read-only object.
    line->InitFromTokens(ProcessArguments());
    line->MakeReadOnly();
    return line;
  }();
  return global;
}
