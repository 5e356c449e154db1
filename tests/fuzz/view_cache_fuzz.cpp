// The reader of view's kept pyramid on any bytes, with their own check made right so that every
// check of the structure behind it is reached: it refuses or gives a pyramid whose every view,
// from the whole file to a deep zoom, can be drawn.
#include <sys/mman.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

#include "fuzz/FuzzCheck.h"
#include "tools/veltor-data/PyramidCache.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace veltor::data;
  std::string bytes(reinterpret_cast<const char*>(data), size);
  if (bytes.size() >= sizeof(uint64_t)) {
    // FNV-1a over all but the last eight bytes, as the cache writes it.
    uint64_t check = 0xcbf29ce484222325;
    for (size_t i = 0; i + sizeof check < bytes.size(); ++i)
      check = (check ^ static_cast<unsigned char>(bytes[i])) * 0x100000001b3;
    std::memcpy(bytes.data() + bytes.size() - sizeof check, &check, sizeof check);
  }
  // The key the corpus's pyramids were kept under.
  const CacheKey key{"/fuzz/run.dat", 1 << 20, 0, 0, 0};
  const std::optional<MinMaxPyramid> pyramid = pyramidFromCache(bytes, key);
  if (!pyramid) return 0;
  FUZZ_CHECK(pyramid->channelCount() >= 1 && pyramid->channelCount() <= 4);
  FUZZ_CHECK(pyramid->endOffset() <= key.size);
  // A deep zoom reads the file again: an empty one here, which gives no records.
  const int empty = ::memfd_create("run.dat", 0);
  const double low = static_cast<double>(pyramid->lowStamp()), high = static_cast<double>(pyramid->highStamp());
  for (const auto& [from, to] :
       {std::pair{low, high + 1}, {low, low + 4}, {(low + high) / 2, (low + high) / 2 + 100}}) {
    const ViewColumns v = pyramid->columns(from, to, 64, {1, 2, 3, 4}, empty);
    FUZZ_CHECK(v.records.size() == 64 && v.channels.size() == 4);
  }
  ::close(empty);
  return 0;
}
