#pragma once
// The chart's colours (palette indexes): the live chart draws in them, and so does whatever draws
// its data again, so a plot of a data file looks as the chart did.
#include <array>
#include <cstdint>

namespace veltor {

inline constexpr int frameColour = 1;                                    // every frame line
inline constexpr int textColour = 9;                                     // every fixed text
inline constexpr std::array<int16_t, 4> channelColours = {14, 4, 2, 3};  // channels 1 to 4

}  // namespace veltor
