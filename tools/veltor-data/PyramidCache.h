#pragma once
// The min/max pyramid of a data file kept in the user's cache folder, so that a second opening
// of a long file is at once. A kept pyramid is tied to its file: the path, the size, the
// modification time and a check of bytes sampled over the whole file; one that matches none of
// them, or is cut or damaged (it carries a check of its own bytes), is ignored and built again.
// A cache that cannot be written costs nothing but the time of the next first pass.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "tools/veltor-data/MinMaxPyramid.h"

namespace veltor::data {

// What ties a kept pyramid to its file.
struct CacheKey {
  std::string path;  // the file's absolute path, links resolved
  uint64_t size = 0;
  int64_t modifiedSeconds = 0, modifiedNanoseconds = 0;
  uint64_t contentCheck = 0;  // of bytes sampled from the start, the end and between
  bool operator==(const CacheKey&) const = default;
};

// The key of the open file `descriptor` named `name`, read up to `size` bytes; nothing when it
// cannot be had (no such path, a read error).
std::optional<CacheKey> cacheKeyOf(const std::string& name, int descriptor, uint64_t size);

// Where the pyramid of a file is kept: XDG_CACHE_HOME (or ~/.cache)/veltor/view/HASH.pyramid;
// empty when neither is set.
std::string cachePathFor(const CacheKey& key);

// A pyramid as the cache keeps it, and back: nothing when the bytes are not a whole, undamaged
// pyramid of the file `key` names.
std::string pyramidCacheBytes(const MinMaxPyramid& pyramid, const CacheKey& key);
std::optional<MinMaxPyramid> pyramidFromCache(std::string_view bytes, const CacheKey& key);

// The kept pyramid of `key`'s file, when there is one that fits.
std::optional<MinMaxPyramid> loadCachedPyramid(const CacheKey& key);
// Keeps the pyramid, through a temporary file renamed into place; false when it cannot be.
bool saveCachedPyramid(const MinMaxPyramid& pyramid, const CacheKey& key);

}  // namespace veltor::data
