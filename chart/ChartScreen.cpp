// The chart screen, drawn whole at every chart start.
#include <array>
#include <cstdint>

#include "chart/Chart.h"

namespace veltor {

namespace {

constexpr std::array<int16_t, 4> readoutRows = {12, 16, 20, 24};

}  // namespace

void drawChart(Run& run) {
  ScreenServices& s = run.services;
  // Every step is followed by an event point; a step is one service call, except the scale line,
  // whose number and words are one step.
  auto step = [&s] { s.serviceKeyEvents(); };
  auto line = [&](double x1, double y1, double x2, double y2) {
    s.drawLine(x1, y1, x2, y2, frameColour);
    step();
  };

  s.enterGraphicsMode();
  step();
  s.setWorldWindow(-170, -240, 470, 240);
  step();

  line(-5, 0, 470, 0);                                        // zero line, with its stub left of the axis
  line(0, 220, 0, -225);                                      // y axis, with its stub below the frame
  line(0, 220, 470, 220);                                     // top border
  line(0, -220, 470, -220);                                   // bottom border
  line(470, 220, 470, -220);                                  // right border
  for (int x : {100, 200, 300, 400}) line(x, -220, x, -225);  // time ticks

  s.setTextColour(textColour);
  step();
  s.setCursor(30, 40);
  step();
  // The product is taken in 64 bits: it is exact for every 32-bit interval.
  s.consoleWriteNumber(static_cast<int64_t>(run.settings.intervalSeconds) * 100, false);
  s.consoleWrite("SECS PER DIVISION", false);
  step();

  for (int y : {32, 64, 96, 128, 160, 192, -32, -64, -96, -128, -160, -192}) line(-5, y, 0, y);  // millivolt ticks

  s.setCursor(1, 1);
  step();
  s.setTextColour(textColour);
  step();
  s.consoleWrite("VELTOR 4 CHANNEL DATA LOGGER           F1 TO TERMINATE   F2 TO RESET", true);
  step();
  for (int row = 2; row <= 8; ++row) {
    s.consoleWrite("", true);
    step();
  }
  s.consoleWrite("TIME ELAPSED", true);
  step();
  s.setCursor(16, 19);
  step();
  s.consoleWrite("OV", true);
  step();
  s.setCursor(3, 15);
  step();
  s.consoleWrite("+600mV", true);
  step();
  s.setCursor(28, 15);
  step();
  s.consoleWrite("-600mV", true);
  step();

  auto& style = run.chart.channelStyle;
  for (int channel = 1; channel <= 4; ++channel) {
    style[static_cast<size_t>(channel)].colour = channelColours[static_cast<size_t>(channel - 1)];
    step();
  }
  for (int channel = 1; channel <= 4; ++channel) {
    style[static_cast<size_t>(channel)].readoutRow = readoutRows[static_cast<size_t>(channel - 1)];
    step();
  }
}

}  // namespace veltor
