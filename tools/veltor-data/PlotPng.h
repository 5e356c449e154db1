#pragma once
// A plot's picture as a PNG: the pixels of cairo's image surface as 8-bit RGB rows, what cairo's
// own writer gives (with its white background chunk), each row written unfiltered. cairo's writer
// has libpng try every filter on every row, which took about half the time of writing the file
// for a file some 0.6 % smaller.
#include <cairo.h>

#include "tools/veltor-data/OutputFile.h"

namespace veltor::data {

// Writes the RGB24 image `surface` to `target`; false when that failed (the target then says why).
bool writePlotPng(cairo_surface_t* surface, OutputFile& target);

}  // namespace veltor::data
