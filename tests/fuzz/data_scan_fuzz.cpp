// The scan of a whole data file on any bytes: stats and csv read with one thread in one part give
// what four threads give with the file cut into small parts, byte for byte, status and messages
// included. The first byte sets the size of the parts. Every line the logger's layout is read
// from in one pass gives the record the general parser gives.
#include <sys/mman.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "fuzz/FuzzCheck.h"
#include "platform/datafile/RecordScan.h"
#include "tools/veltor-data/DataTool.h"

namespace {

struct Outcome {
  int status;
  std::string out, err;
  bool operator==(const Outcome&) const = default;
};

Outcome run(const std::vector<std::string>& arguments, const veltor::ScanSettings& settings) {
  char* outText = nullptr;
  char* errText = nullptr;
  size_t outSize = 0, errSize = 0;
  std::FILE* out = open_memstream(&outText, &outSize);
  std::FILE* err = open_memstream(&errText, &errSize);
  Outcome outcome{veltor::data::runDataTool(arguments, out, err, settings), {}, {}};
  std::fclose(out);
  std::fclose(err);
  outcome.out.assign(outText, outSize);
  outcome.err.assign(errText, errSize);
  std::free(outText);
  std::free(errText);
  return outcome;
}

// Each line of `bytes`, as the scan's window holds it (a line feed and room after the data),
// read in one pass where it is in the logger's layout, and by the general parser.
void checkOnePassLines(std::string_view bytes) {
  std::string window(bytes);
  window += '\n';
  window.append(veltor::scan::readAhead, '\n');
  veltor::ScannedRecord kept;  // read into line after line, as the scan does
  for (size_t at = 0; at < bytes.size();) {
    veltor::ScannedRecord fast, general;
    const char* next = veltor::scanLoggerLine(window.data() + at, fast);
    FUZZ_CHECK(veltor::scanLoggerLine(window.data() + at, kept) == next);
    FUZZ_CHECK(next == nullptr || (kept.elapsedSeconds == fast.elapsedSeconds && kept.stampText == fast.stampText));
    const size_t feed = window.find('\n', at);
    if (next != nullptr) {
      FUZZ_CHECK(next == window.data() + feed + 1);
      std::string_view line(window.data() + at, feed - at);
      if (line.ends_with('\r')) line.remove_suffix(1);
      std::string why;
      FUZZ_CHECK(veltor::scanGeneralLine(line, false, general, why) == veltor::LineKind::record);
      FUZZ_CHECK(fast.elapsedSeconds == general.elapsedSeconds && fast.stampText == general.stampText);
      FUZZ_CHECK(fast.valueCount == general.valueCount && general.inexact == 0);
      for (size_t c = 0; c < static_cast<size_t>(fast.valueCount); ++c)
        FUZZ_CHECK(fast.value(static_cast<int>(c)) == general.value(static_cast<int>(c)) &&
                   fast.hundredths[c] == general.hundredths[c]);
    }
    at = feed + 1;
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  const size_t partBytes = 1 + data[0] % 64;
  checkOnePassLines(std::string_view(reinterpret_cast<const char*>(data + 1), size - 1));
  const int file = memfd_create("run.dat", 0);
  FUZZ_CHECK(file >= 0);
  FUZZ_CHECK(write(file, data + 1, size - 1) == static_cast<ssize_t>(size - 1));
  const std::string path = "/proc/self/fd/" + std::to_string(file);
  for (const std::vector<std::string>& arguments :
       {std::vector<std::string>{"stats", path}, std::vector<std::string>{"csv", path}}) {
    const Outcome one = run(arguments, veltor::ScanSettings{1, size_t{1} << 20});
    const Outcome four = run(arguments, veltor::ScanSettings{4, partBytes});
    FUZZ_CHECK(one == four);
  }
  close(file);
  return 0;
}
