#pragma once
// PNG files of the 640 x 480 screen for the golden-image tests: written as 8-bit indexed (the VGA
// palette as PLTE) or 8-bit RGB, read back from any PNG whose colours all belong to the palette.
#include <gtest/gtest.h>

#include <string>

#include "platform/screen/Framebuffer.h"

namespace veltor::testing {

enum class PngFormat { indexed, rgb };

// Writes `picture` to `path`; throws std::runtime_error on failure.
void writePng(const std::string& path, const Framebuffer& picture, PngFormat format = PngFormat::indexed);

// Reads a 640 x 480 PNG into palette indexes; throws std::runtime_error when it cannot be read,
// has another size, or holds a colour outside the VGA palette.
void readPng(const std::string& path, Framebuffer& picture);

// The reference picture `name` lives in tests/data/<name>.png.
std::string goldenPath(const std::string& name);

// Compares `picture` with the reference `name`. On a mismatch (or a missing reference) it writes
// the picture as tests/data/<name>.actual.png beside the reference and tells where they differ.
// With VELTOR_UPDATE_GOLDEN=1 in the environment it writes the reference itself instead; a new
// reference must be looked at before it is committed.
::testing::AssertionResult matchesGolden(const Framebuffer& picture, const std::string& name);
// The same with the references in `directory`.
::testing::AssertionResult matchesGolden(const Framebuffer& picture, const std::string& name,
                                         const std::string& directory);

// Pixel-for-pixel equality, naming the first pixels that differ.
::testing::AssertionResult samePicture(const Framebuffer& drawn, const Framebuffer& wanted);

}  // namespace veltor::testing
