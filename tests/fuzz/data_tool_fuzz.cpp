// veltor-data's plot and stats on any data file, with --from, --to and --channels taken from the
// input too: each ends (within libFuzzer's time-out), with status 0, 1 or 2, and a status 0 plot
// leaves a whole picture.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "fuzz/FuzzCheck.h"
#include "tools/veltor-data/DataTool.h"

namespace {

// A folder of the fuzzer's own for the file and the picture, made once and gone at the end.
struct Folder {
  Folder() { FUZZ_CHECK(::mkdtemp(path.data()) != nullptr); }
  ~Folder() {
    std::remove((path + "/run.dat").c_str());
    std::remove((path + "/plot.svg").c_str());
    ::rmdir(path.c_str());
  }
  std::string path = "/tmp/veltor-data-fuzz-XXXXXX";
};

const std::string& folder() {
  static const Folder made;
  return made.path;
}

// Times that reach every branch of the span: none, the ends of the stamps, and ordinary ones.
const char* const times[] = {nullptr,
                             "0",
                             "1",
                             "-5",
                             "59",
                             "0:01:00",
                             "3600",
                             "86400",
                             "-86400",
                             "3599999999999999",
                             "-3599999999999999",
                             "100:00:00",
                             "0-1:59:55"};
const char* const channelLists[] = {nullptr, "1", "2", "1,3", "4,3,2,1", "2,4"};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 3) return 0;
  constexpr size_t timeCount = sizeof times / sizeof times[0];
  const char* from = times[data[0] % timeCount];
  const char* to = times[data[1] % timeCount];
  const char* channels = channelLists[data[2] % (sizeof channelLists / sizeof channelLists[0])];
  const std::string file = folder() + "/run.dat";
  std::ofstream(file, std::ios::binary)
      .write(reinterpret_cast<const char*>(data + 3), static_cast<std::streamsize>(size - 3));

  std::FILE* out = std::fopen("/dev/null", "w");
  std::FILE* err = std::fopen("/dev/null", "w");
  FUZZ_CHECK(out && err);
  const int stats = veltor::data::runDataTool({"stats", file}, out, err);
  FUZZ_CHECK(stats == 0 || stats == 1);

  const std::string picture = folder() + "/plot.svg";
  std::vector<std::string> arguments = {"plot", file, "-o", picture, "--size", "200x200"};
  if (from) arguments.insert(arguments.end(), {"--from", from});
  if (to) arguments.insert(arguments.end(), {"--to", to});
  if (channels) arguments.insert(arguments.end(), {"--channels", channels});
  const int plot = veltor::data::runDataTool(arguments, out, err);
  FUZZ_CHECK(plot == 0 || plot == 1 || plot == 2);
  if (plot == 0) {
    std::ifstream drawn(picture);
    const std::string svg((std::istreambuf_iterator<char>(drawn)), std::istreambuf_iterator<char>());
    FUZZ_CHECK(svg.find("</svg>") != std::string::npos);
  }
  std::remove(picture.c_str());
  std::fclose(out);
  std::fclose(err);
  return 0;
}
