// Keeps clicks meant as single clicks from pairing into a double click on a
// loaded machine: a press near the previous one waits out the double-click
// interval (the Windows layer's 500 ms, GTK's 400 ms) before it goes.
#pragma once

#include <chrono>
#include <climits>
#include <cstdlib>
#include <thread>

namespace testsupport {

inline void SpaceSingleClick(int rootX, int rootY) {
  using clock = std::chrono::steady_clock;
  static clock::time_point last;
  static int lastX = INT_MIN / 2, lastY = INT_MIN / 2;
  const auto interval = std::chrono::milliseconds(650);
  if (std::abs(rootX - lastX) <= 8 && std::abs(rootY - lastY) <= 8) {
    auto ready = last + interval;
    if (clock::now() < ready) std::this_thread::sleep_until(ready);
  }
  last = clock::now();
  lastX = rootX;
  lastY = rootY;
}

}  // namespace testsupport
