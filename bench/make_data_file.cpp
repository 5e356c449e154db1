// Writes a data file as the logger would after a long run, four channels: the default signals
// of veltor-sim (sine, square, ramp, noise), in the logger's own record format, one set every
// INTERVAL seconds. For the benchmarks of veltor-data.
// Usage: veltor_make_data_file FILE [SECONDS [INTERVAL]]
//   (default a year at one set a second: 31536000 records, about 1.4 GB)
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <numbers>
#include <string>

#include "chart/Chart.h"

int main(int argc, char** argv) {
  if (argc < 2 || argc > 4) {
    std::fputs("usage: veltor_make_data_file FILE [SECONDS [INTERVAL]]\n", stderr);
    return 2;
  }
  const long long seconds = argc >= 3 ? std::atoll(argv[2]) : 365LL * 86400;
  const long long interval = argc == 4 ? std::atoll(argv[3]) : 1;
  if (interval < 1) {
    std::fputs("veltor_make_data_file: the interval is 1 s or more\n", stderr);
    return 2;
  }
  std::FILE* file = std::fopen(argv[1], "wb");
  if (!file) {
    std::perror(argv[1]);
    return 1;
  }
  uint64_t noise = 1;
  std::string text;
  text.reserve(1 << 21);
  for (long long t = 0; t < seconds; t += interval) {
    const double s = static_cast<double>(t);
    noise = noise * 6364136223846793005ull + 1442695040888963407ull;
    const double mv[4] = {500 * std::sin(2 * std::numbers::pi * std::fmod(s / 60, 1.0)),
                          std::fmod(s / 40, 1.0) < 0.5 ? 300.0 : -300.0, -450 + 900 * std::fmod(s / 90, 1.0),
                          (static_cast<double>(noise >> 40) / 16777216.0 - 0.5) * 280};
    text += veltor::formatElapsed(static_cast<int32_t>(t));
    for (double v : mv) text += " " + veltor::formatMillivolts(static_cast<float>(std::nearbyint(v * 64) / 64));
    text += "\r\n";
    if (text.size() >= (1 << 20)) {
      if (std::fwrite(text.data(), 1, text.size(), file) != text.size()) return std::perror(argv[1]), 1;
      text.clear();
    }
  }
  if (std::fwrite(text.data(), 1, text.size(), file) != text.size() || std::fclose(file) != 0)
    return std::perror(argv[1]), 1;
  return 0;
}
