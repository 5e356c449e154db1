#pragma once
// Text for standard output (a usage, a version, a summary) written whole and flushed, so that a
// program can tell a full disk or a closed pipe from success.
#include <cstdio>
#include <string>
#include <string_view>

namespace veltor {

// Writes `text` to `stream` and flushes it: "" when all of it got there, else the cause
// ("No space left on device").
std::string writeOut(std::FILE* stream, std::string_view text);

// What --help and --version show, on standard output: status 0, or 1 (a disk problem) with
// "PROGRAM: standard output: cause" on standard error.
int showOnStandardOutput(std::string_view program, std::string_view text);

}  // namespace veltor
