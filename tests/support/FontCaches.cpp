// The tests measure and draw text outside a command too (the plot's layout, a view's picture): the
// font caches that leaves are given back when the tests end, as a command gives them back, so that
// the leak checker of the sanitizer build judges the code and not the caches.
#include <gtest/gtest.h>

#include "tools/veltor-data/PlotDrawing.h"

namespace {

class FontCachesReleasedAtTheEnd : public ::testing::Environment {
 public:
  void TearDown() override { veltor::data::releaseFontCaches(); }
};

// Registered before main runs, which gtest_main's main then honours.
[[maybe_unused]] const auto* const registered = ::testing::AddGlobalTestEnvironment(new FontCachesReleasedAtTheEnd);

}  // namespace
