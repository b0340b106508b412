/*
 * Times MakeShadowBitmap at three width and height pairs with one fixed set of shadow parameters,
 * building a new bitmap per iteration and reporting bitmaps per second as well.
 */
#include <benchmark/benchmark.h>

#include "WndShadow.h"

static void ShadowBitmapFor(benchmark::State& state) {
  ShadowParams p;
  p.size = 4;
  p.sharpness = 5;
  p.xOffset = p.yOffset = 1;
  const int w = static_cast<int>(state.range(0)), h = static_cast<int>(state.range(1));
  for (auto _ : state) {
    ShadowBitmap b = MakeShadowBitmap(w, h, p);
    benchmark::DoNotOptimize(b.pixels.data());
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(ShadowBitmapFor)->Args({420, 200})->Args({560, 420})->Args({1920, 1080})->Unit(benchmark::kMicrosecond);
