#pragma once
// The first pass of a view: the whole file read once, its records into a min/max pyramid, or
// the pyramid an earlier view kept of the same file.
#include <cstdio>
#include <string>

#include "platform/datafile/DataFileScan.h"
#include "tools/veltor-data/DataInput.h"
#include "tools/veltor-data/MinMaxPyramid.h"

namespace veltor::data {

// Reads `input` from its start to its byte limit, a plain file in parts on several threads; a line that is not a record
// or a read error is a FileError naming the file (and the line); a cut last record is said on `err`.
MinMaxPyramid buildPyramid(const DataInput& input, std::FILE* err, const ScanSettings& settings = {});

// The pyramid of the plain file `name`, open as `input`: the one kept in the cache when it fits
// the file, otherwise built and kept. Standard input and its copy are built and not kept.
MinMaxPyramid openPyramid(const std::string& name, const DataInput& input, std::FILE* err,
                          const ScanSettings& settings = {});

// What a look at a followed file found.
enum class FollowResult : uint8_t { same, grown, startedAgain };
// Reads on what the file open as `descriptor` holds beyond the pyramid's end, up to its last whole
// line; a file shorter than that (emptied by F2) is read again from its start into a new pyramid.
// A line that is not a record ends what is read, until the file changes again.
FollowResult followPyramid(MinMaxPyramid& pyramid, int descriptor);

}  // namespace veltor::data
