#pragma once
// The first pass of a view: the whole file read once, its records into a min/max pyramid.
#include <cstdio>

#include "tools/veltor-data/DataInput.h"
#include "tools/veltor-data/MinMaxPyramid.h"

namespace veltor::data {

// Reads `input` from its start to its byte limit; a line that is not a record or a read error is
// a FileError naming the file (and the line); a cut last record is said on `err`.
MinMaxPyramid buildPyramid(const DataInput& input, std::FILE* err);

}  // namespace veltor::data
