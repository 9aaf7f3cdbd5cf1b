/*
 * Runs `fit_window` on one spec against five work areas and compares the four numbers it returns.
 * In these rows a size is cut only where the area is too small, and a least size never exceeds the
 * size itself.
 */
#include <gtest/gtest.h>

#include "shell/main_window.h"

namespace quillock {
namespace {

TEST(WindowSize, FitsTheWorkAreaAtAnyScale) {
  const MainWindowSpec spec;  // 1180 × 780, at least 360 × 560
  struct Row {
    const char* screen;
    GdkRectangle area;  // in logical pixels: the physical ones over the scale
    WindowSize size;
  };
  // The expected heights leave 40 pixels of the area free: 768 gives 728, and 450 gives 410, which
  // pulls the least height down from 560 too.
  const Row rows[] = {
      {"1920 × 1080 at scale 1", {0, 0, 1920, 1040}, {1180, 780, 360, 560}},
      {"1280 × 900 at scale 1", {0, 0, 1280, 900}, {1180, 780, 360, 560}},
      {"1280 × 800 at scale 1, a panel above", {0, 32, 1280, 768}, {1180, 728, 360, 560}},
      {"1280 × 900 at scale 2", {0, 0, 640, 450}, {640, 410, 360, 410}},
      {"a screen narrower than the least width", {0, 0, 320, 480}, {320, 440, 320, 440}},
  };
  for (const auto& row : rows) {
    const WindowSize size = fit_window(spec, row.area);
    EXPECT_EQ(size.width, row.size.width) << row.screen;
    EXPECT_EQ(size.height, row.size.height) << row.screen;
    EXPECT_EQ(size.min_width, row.size.min_width) << row.screen;
    EXPECT_EQ(size.min_height, row.size.min_height) << row.screen;
  }
}

}  // namespace
}  // namespace quillock
