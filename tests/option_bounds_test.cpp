// Ends of the ranges the tools take: veltor-sim's conversion time up to 60000 ms and its zero
// from -65536 to 65535 counts, each end itself included; the plot's axes with as many ticks as
// allowed, not one fewer.
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

#include "app/SimOptions.h"
#include "tools/veltor-data/PlotAxes.h"

namespace veltor {
namespace {

using Action = SimCommandLine::Action;

TEST(OptionBounds, SimulatorRangesIncludeTheirEnds) {
  struct Case {
    std::vector<std::string> arguments;
    bool accepted;
  };
  const Case cases[] = {
      {{"--conversion-ms", "60000"}, true}, {{"--conversion-ms", "60000.5"}, false},
      {{"--conversion-ms", "0"}, true},     {{"--conversion-ms", "-0.5"}, false},
      {{"--zero", "65535"}, true},          {{"--zero", "65536"}, false},
      {{"--zero", "-65536"}, true},         {{"--zero", "-65537"}, false},
  };
  for (const Case& c : cases) {
    const SimCommandLine r = parseSimOptions(c.arguments);
    EXPECT_EQ(r.action == Action::run, c.accepted) << c.arguments[0] << " " << c.arguments[1] << ": " << r.message;
  }
  EXPECT_EQ(parseSimOptions({"--conversion-ms", "60000"}).options.board.conversionTime, std::chrono::seconds(60));
}

TEST(OptionBounds, AnAxisTakesAsManyTicksAsItMay) {
  struct Case {
    double low, high;
    int mostTicks;
    double step;
  };
  // 0 to 10 in steps of 2 is six ticks; in steps of 1, eleven.
  for (const Case c : {Case{0, 10, 6, 2}, Case{0, 10, 11, 1}, Case{0, 10, 5, 5}, Case{-600, 600, 7, 200}}) {
    const data::Axis axis = data::niceAxis(c.low, c.high, c.mostTicks, true);
    EXPECT_EQ(axis.step, c.step) << c.low << " to " << c.high << ", at most " << c.mostTicks;
    EXPECT_LE(axis.ticks.size(), static_cast<size_t>(c.mostTicks));
  }
}

}  // namespace
}  // namespace veltor
