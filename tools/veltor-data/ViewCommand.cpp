// view: browses a data file of any length in a window: zoom and pan through it, the values at the
// cursor, the picture of what is shown saved by the plot's drawing.
#include <sys/stat.h>

#include <ctime>
#include <optional>

#include "tools/veltor-data/DataInput.h"
#include "tools/veltor-data/DataTool.h"
#include "tools/veltor-data/PlotDrawing.h"
#include "tools/veltor-data/PyramidBuild.h"
#include "tools/veltor-data/ViewTerminal.h"
#include "tools/veltor-data/ViewWindow.h"

namespace veltor::data {

namespace {

constexpr int smallestSize = 320, largestSize = 20000;
constexpr PictureSize defaultSize{1200, 640};

struct ViewOptions {
  std::string file;
  PictureOptions picture;
  std::optional<bool> follow;  // --follow, --no-follow; otherwise when the file was written in the last minute
  bool terminal = false;       // --terminal: drawn in the terminal even where a window could open
  bool journal = true;         // --no-journal: false, the readout without clock times
};

ViewOptions readOptions(const std::vector<std::string>& arguments) {
  enum Option : size_t { size, help, jobs, follow, noFollow, terminal, noJournal };
  using Value = OptionSpec::Value;
  static constexpr OptionSpec specs[] = {{"size", 0, Value::required},
                                         {"help", 'h'},
                                         {"jobs", 0, Value::required},
                                         {"follow", 'f'},
                                         {"no-follow", 0},
                                         {"terminal", 't'},
                                         {"no-journal", 0}};
  const CommandArguments command = readArguments(specs, arguments);
  ViewOptions options;
  options.picture.size = defaultSize;
  for (const CommandLineItem& item : command.options) {
    if (options.picture.read(item, {help, jobs, size, smallestSize, largestSize})) {
      if (options.picture.helpAsked) return options;
      continue;
    }
    switch (item.option) {
      case follow: options.follow = true; break;
      case noFollow: options.follow = false; break;
      case terminal: options.terminal = true; break;
      case noJournal: options.journal = false; break;
      default: break;
    }
  }
  options.file = command.file();
  return options;
}

// The file's name without its folder and its last extension: what a saved picture is named after.
std::string stemOf(const std::string& file) {
  std::string stem = file == "-" ? "stdin" : file.substr(file.rfind('/') + 1);
  if (const size_t dot = stem.rfind('.'); dot != std::string::npos && dot > 0) stem.erase(dot);
  return stem.empty() ? "view" : stem;
}

}  // namespace

std::string viewUsage() {
  return "usage: veltor-data view FILE [--terminal] [--size WIDTHxHEIGHT] [--follow | --no-follow] [--no-journal]\n"
         "                        [--jobs N]\n";
}

std::string viewHelp() {
  return viewUsage() +
         "\n"
         "Shows the data file FILE in a window to browse: the millivolts over the elapsed time in the\n"
         "chart's colours, each pixel column the least and greatest of the records it holds; the\n"
         "cursor gives the values under the pointer, with the clock time the file's time journal\n"
         "(FILE.times) gives them. Where no window can be opened (no display, as over SSH), or with\n"
         "--terminal, the view is drawn in the terminal in braille dots, each dot column the least\n"
         "and greatest of its records.\n"
         "\n"
         "  wheel, + and -         zoom in time around the pointer (the terminal: the cursor)\n"
         "  drag, arrows, PgUp/Dn  move through the file\n"
         "  0 or Home              the whole file\n"
         "  1 to 4                 show or hide a channel\n"
         "  y, Y                   fit the millivolt axis to what is shown; the full -2000 to 2000 mV\n"
         "  s                      save what is shown as FILE-view-N.png in the current folder (window)\n"
         "  < >, Shift+Left/Right  move the cursor a column, its readout on the last line (terminal)\n"
         "  q, Esc                 end\n"
         "\n"
         "  -t, --terminal         draw the view in the terminal even where a window can be opened\n"
         "  --size=WIDTHxHEIGHT    the window's first size (default 1200x640)\n"
         "  -f, --follow           read on as the file grows, and again from its start when it is\n"
         "                         emptied (default when it was written in the last minute)\n"
         "  --no-follow            show the file as it was when opened\n"
         "  --no-journal           leave the time journal unread: elapsed times only\n"
         "  --jobs=N               read the file the first time with N threads (default one per core)\n"
         "  -h, --help             show this text\n";
}

int viewCommand(const std::vector<std::string>& arguments, std::FILE* out, std::FILE* err, const ScanSettings& tuning) {
  const ViewOptions options = readOptions(arguments);
  if (options.picture.helpAsked) {
    show(out, viewHelp());
    return 0;
  }
  const FontCachesReleased fontCaches;
  // A stream is kept whole in a copy: a deep zoom reads the records it shows again.
  DataInput input(options.file, stdin);
  input.keepCopy();
  MinMaxPyramid pyramid = openPyramid(options.file, input, err, options.picture.settings(tuning));
  ViewState state(pyramid.lowStamp(), pyramid.highStamp(), pyramid.channelCount());
  // A file the logger is still writing: one whose last change is less than a minute old.
  struct stat status {};
  const bool recent = ::fstat(::fileno(input.file()), &status) == 0 && S_ISREG(status.st_mode) &&
                      std::time(nullptr) - status.st_mtim.tv_sec < 60;
  ClockTimes clock(options.file, options.journal, "view", err);
  ViewSource source{input, pyramid, stemOf(options.file), options.file != "-" && options.follow.value_or(recent),
                    &clock};
  if (pyramid.empty() && !source.follow) throw FileError(input.shownName() + ": no records to show");
  // In the terminal when asked, or where no window can be opened (a machine reached over SSH).
  if (options.terminal ||
      !runViewWindow(source, state, options.picture.size.width, options.picture.size.height, out, err)) {
    if (!terminalAvailable())
      throw FileError(std::string(options.terminal ? "" : "no window can be opened (no display) and ") +
                      "standard input and output are not a terminal to draw the view in; run it on a display, or in "
                      "a terminal (over SSH: ssh -t)");
    runViewTerminal(source, state);
  }
  return 0;
}

}  // namespace veltor::data
