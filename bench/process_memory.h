// Memory of a process tree: the processes below a root (from /proc) and the
// proportional set size of each, in KiB.
#pragma once

#include <sys/types.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace bench {

inline std::vector<pid_t> Tree(pid_t root) {
  std::vector<pid_t> tree{root};
  // Breadth-first: children are appended while the loop runs and get their own pass over /proc
  // later. The index stays valid when push_back reallocates.
  for (size_t i = 0; i < tree.size(); ++i) {
    for (const auto& entry : std::filesystem::directory_iterator("/proc")) {
      std::string name = entry.path().filename().string();
      if (name.find_first_not_of("0123456789") != std::string::npos) continue;
      std::ifstream stat(entry.path() / "stat");
      std::string line;
      std::getline(stat, line);
      // The name in parentheses may itself hold spaces or parentheses, so parsing starts after the
      // last one: "12 (a) b) S 7" leaves "S 7", parent 7.
      size_t close = line.rfind(')');
      if (close == std::string::npos) continue;
      std::istringstream rest(line.substr(close + 2));
      char state;
      pid_t ppid = 0;
      rest >> state >> ppid;
      if (ppid == tree[i]) tree.push_back(std::stoi(name));
    }
  }
  return tree;
}

// Returns 0 if the file can't be opened, for instance because the process has exited.
inline long PssOf(pid_t pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/smaps_rollup");
  std::string key, rest;
  while (in >> key) {
    if (key == "Pss:") {
      long value = 0;
      in >> value;
      return value;
    }
    std::getline(in, rest);
  }
  return 0;
}

}  // namespace bench
