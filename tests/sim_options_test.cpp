// The command line of veltor-sim: good options and what they set, bad ones and what is said.
#include "app/SimOptions.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace veltor {
namespace {

using namespace std::chrono_literals;
using Action = SimCommandLine::Action;

// An empty argument list is a valid command line: it yields the run action with every setting
// below at its default, not a request for help or an error.
TEST(SimOptions, DefaultsWithoutArguments) {
  const SimCommandLine r = parseSimOptions({});
  ASSERT_EQ(r.action, Action::run);
  const SimulatedBoardSettings& b = r.options.board;
  // The expected waveforms come from defaultWaveforms() itself, so a changed default passes here
  // unnoticed. The summary test spells the same defaults out as text and has to be edited along
  // with them.
  EXPECT_EQ(b.channels, defaultWaveforms());
  EXPECT_EQ(b.zeroCounts, 0);
  EXPECT_TRUE(b.mains50Hz);
  EXPECT_EQ(b.conversionTime, 1ms);
  EXPECT_FALSE(b.absent);
  EXPECT_FALSE(b.stuck);
  EXPECT_EQ(r.options.traceFile, "");
}

// Each case pairs a command line with a function that makes the same change to a default
// SimOptions by hand. Parsed and hand-made options are then compared field by field, so an option
// that also disturbs another compared setting fails as surely as one that is not applied.
TEST(SimOptions, SetsTheBoardFromGoodOptions) {
  struct Case {
    // One string per argument with no program name in front: the first element is already read as
    // an option.
    std::vector<std::string> arguments;
    std::function<void(SimOptions&)> expect;  // what the options change from the defaults
  };
  // An option splits from its value at the first '=' only: --channel=2=sine:400:7.5 gives the
  // value 2=sine:400:7.5, whose own '=' parts channel 2 (index 1) from its wave. A prefix will do
  // where it fits one option, as --z does. An option that needs a value takes the next argument
  // even if that looks like an option, so --trace --absent names a file. When an option is
  // repeated the last one wins, and a bare -- ends the options.
  const Case cases[] = {
      {{"--channel", "1=dc:250"}, [](SimOptions& o) { o.board.channels[0] = Waveform::dc(250); }},
      {{"--channel=2=sine:400:7.5"}, [](SimOptions& o) { o.board.channels[1] = Waveform::sine(400, 7.5); }},
      {{"--channel", "3=square:-100:2"}, [](SimOptions& o) { o.board.channels[2] = Waveform::square(-100, 2); }},
      {{"--channel", "4=ramp:-500:500:30"}, [](SimOptions& o) { o.board.channels[3] = Waveform::ramp(-500, 500, 30); }},
      {{"--channel", "1=noise:12.5"}, [](SimOptions& o) { o.board.channels[0] = Waveform::noise(12.5); }},
      {{"--channel", "1=dc:-1e2"}, [](SimOptions& o) { o.board.channels[0] = Waveform::dc(-100); }},
      // A data file: its column N unless one is named; colons may stand in the name.
      {{"--channel", "3=file:run1.dat"}, [](SimOptions& o) { o.board.channels[2] = Waveform::replay("run1.dat", 3); }},
      {{"--channel", "3=file:run1.dat:1"},
       [](SimOptions& o) { o.board.channels[2] = Waveform::replay("run1.dat", 1); }},
      {{"--channel", "2=file:a:b.dat"}, [](SimOptions& o) { o.board.channels[1] = Waveform::replay("a:b.dat", 2); }},
      {{"--channel", "2=file:a:1:4"}, [](SimOptions& o) { o.board.channels[1] = Waveform::replay("a:1", 4); }},
      {{"--channel", "1=dc:1", "--channel", "1=dc:2"}, [](SimOptions& o) { o.board.channels[0] = Waveform::dc(2); }},
      {{"--zero", "-120"}, [](SimOptions& o) { o.board.zeroCounts = -120; }},
      {{"--zero=65535"}, [](SimOptions& o) { o.board.zeroCounts = 65535; }},
      {{"--zero", "-65536"}, [](SimOptions& o) { o.board.zeroCounts = -65536; }},
      {{"--mains", "60"}, [](SimOptions& o) { o.board.mains50Hz = false; }},
      {{"--mains", "50"}, [](SimOptions&) {}},
      {{"--conversion-ms", "0"}, [](SimOptions& o) { o.board.conversionTime = 0ns; }},
      {{"--conversion-ms=2.5"}, [](SimOptions& o) { o.board.conversionTime = 2500us; }},
      {{"--conversion-ms", "3000"}, [](SimOptions& o) { o.board.conversionTime = 3s; }},
      {{"--absent"}, [](SimOptions& o) { o.board.absent = true; }},
      {{"--stuck"}, [](SimOptions& o) { o.board.stuck = true; }},
      {{"--trace", "run.vcd"}, [](SimOptions& o) { o.traceFile = "run.vcd"; }},
      {{"--trace=/tmp/a=b.vcd"}, [](SimOptions& o) { o.traceFile = "/tmp/a=b.vcd"; }},
      {{"--chan", "1=dc:5"}, [](SimOptions& o) { o.board.channels[0] = Waveform::dc(5); }},
      {{"--conv=0"}, [](SimOptions& o) { o.board.conversionTime = 0ns; }},
      {{"--z", "-5"}, [](SimOptions& o) { o.board.zeroCounts = -5; }},
      {{"--trace", "--absent"}, [](SimOptions& o) { o.traceFile = "--absent"; }},
      {{"--stuck", "--"}, [](SimOptions& o) { o.board.stuck = true; }},
      {{"--mains", "60", "--absent", "--zero", "7", "--channel", "2=dc:3"},
       [](SimOptions& o) {
         o.board.mains50Hz = false;
         o.board.absent = true;
         o.board.zeroCounts = 7;
         // Channel numbers on the command line count from 1 and the array from 0, so 2=dc:3 lands
         // at index 1 and the other three channels keep their default waves.
         o.board.channels[1] = Waveform::dc(3);
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.arguments));
    const SimCommandLine r = parseSimOptions(c.arguments);
    // Stops the whole test, later cases included, at the first refused command line, and prints
    // the parser's reason for the refusal.
    ASSERT_EQ(r.action, Action::run) << r.message;
    // Starts from the defaults again for each case, so no change carries over from the case
    // before.
    SimOptions expected;
    c.expect(expected);
    // Only the fields listed here are checked. A new option needs a comparison of its own, or
    // neither its effect nor a stray change to it will show.
    EXPECT_EQ(r.options.board.channels, expected.board.channels);
    EXPECT_EQ(r.options.board.zeroCounts, expected.board.zeroCounts);
    EXPECT_EQ(r.options.board.mains50Hz, expected.board.mains50Hz);
    // Durations of different units compare by length, so 2.5 on the command line has to come out
    // as exactly 2500 us, with the fraction kept.
    EXPECT_EQ(r.options.board.conversionTime, expected.board.conversionTime);
    EXPECT_EQ(r.options.board.absent, expected.board.absent);
    EXPECT_EQ(r.options.board.stuck, expected.board.stuck);
    EXPECT_EQ(r.options.traceFile, expected.traceFile);
  }
}

// The messages are compared whole, so any change of wording has to be made here too.
TEST(SimOptions, RefusesBadOptionsSayingWhy) {
  struct Case {
    std::vector<std::string> arguments;
    std::string message;
  };
  // Messages give an option's full name even when it was shortened: --st=1 is answered with
  // --stuck. A fault inside a wave is prefixed with the option and its whole value, which explains
  // the doubled colon after 1=file:. Ranges are probed just past their ends: 65536 is refused for
  // --zero, while 65535 and -65536 are among the good options above.
  const Case cases[] = {
      {{"--bogus"}, "unknown option '--bogus'"},
      {{"-x"}, "unknown option '-x'"},
      {{"extra"}, "unexpected argument 'extra'"},
      {{"--absent", "--", "--stuck"}, "unexpected argument '--stuck'"},
      {{"--c", "1=dc:1"}, "option '--c' is ambiguous: --channel or --conversion-ms"},
      {{"--bogus=1"}, "unknown option '--bogus'"},
      {{"--st=1"}, "--stuck takes no value"},
      {{"--cha"}, "--channel needs a value"},
      {{"--channel"}, "--channel needs a value"},
      {{"--channel", "5=dc:1"}, "--channel takes N=WAVE with N from 1 to 4, not '5=dc:1'"},
      {{"--channel", "0=dc:1"}, "--channel takes N=WAVE with N from 1 to 4, not '0=dc:1'"},
      {{"--channel", "dc:1"}, "--channel takes N=WAVE with N from 1 to 4, not 'dc:1'"},
      {{"--channel", "1=triangle:3:4"},
       "--channel 1=triangle:3:4: unknown waveform 'triangle' (dc, sine, square, ramp, noise or file)"},
      {{"--channel", "1=file:"}, "--channel 1=file:: waveform 'file:' is not file:FILE[:COLUMN]"},
      {{"--channel", "1=file::2"}, "--channel 1=file::2: waveform 'file::2' is not file:FILE[:COLUMN]"},
      {{"--channel", "1=file:run1.dat:5"},
       "--channel 1=file:run1.dat:5: the column in waveform 'file:run1.dat:5' must be 1 to 4"},
      {{"--channel", "1=file:run1.dat:0"},
       "--channel 1=file:run1.dat:0: the column in waveform 'file:run1.dat:0' must be 1 to 4"},
      {{"--channel", "1=sine:300"}, "--channel 1=sine:300: waveform 'sine:300' is not sine:AMPLITUDE_MV:PERIOD_S"},
      {{"--channel", "1=dc:1:2"}, "--channel 1=dc:1:2: waveform 'dc:1:2' is not dc:MV"},
      {{"--channel", "1=ramp:1:2"}, "--channel 1=ramp:1:2: waveform 'ramp:1:2' is not ramp:FROM_MV:TO_MV:PERIOD_S"},
      {{"--channel", "1=dc:abc"}, "--channel 1=dc:abc: 'abc' in waveform 'dc:abc' is not a number"},
      {{"--channel", "1=dc:"}, "--channel 1=dc:: '' in waveform 'dc:' is not a number"},
      {{"--channel", "1=dc:nan"}, "--channel 1=dc:nan: 'nan' in waveform 'dc:nan' is not a number"},
      {{"--channel", "1=dc:inf"}, "--channel 1=dc:inf: 'inf' in waveform 'dc:inf' is not a number"},
      {{"--channel", "1=dc:2e6"}, "--channel 1=dc:2e6: millivolts in waveform 'dc:2e6' must lie within -1e6 to 1e6"},
      {{"--channel", "1=sine:100:0"},
       "--channel 1=sine:100:0: the period in waveform 'sine:100:0' must be 0.001 to 1e9 seconds"},
      {{"--channel", "1=square:100:-3"},
       "--channel 1=square:100:-3: the period in waveform 'square:100:-3' must be 0.001 to 1e9 seconds"},
      {{"--channel", "1=noise:-5"}, "--channel 1=noise:-5: the rms in waveform 'noise:-5' must not be negative"},
      {{"--zero", "1.5"}, "--zero takes counts from -65536 to 65535, not '1.5'"},
      {{"--zero", "65536"}, "--zero takes counts from -65536 to 65535, not '65536'"},
      {{"--zero", ""}, "--zero takes counts from -65536 to 65535, not ''"},
      {{"--zero"}, "--zero needs a value"},
      {{"--mains", "55"}, "--mains takes 50 or 60, not '55'"},
      {{"--mains", "50Hz"}, "--mains takes 50 or 60, not '50Hz'"},
      {{"--conversion-ms", "-1"}, "--conversion-ms takes milliseconds from 0 to 60000, not '-1'"},
      {{"--conversion-ms", "fast"}, "--conversion-ms takes milliseconds from 0 to 60000, not 'fast'"},
      {{"--conversion-ms", "60001"}, "--conversion-ms takes milliseconds from 0 to 60000, not '60001'"},
      {{"--absent=yes"}, "--absent takes no value"},
      {{"--help=me"}, "--help takes no value"},
      {{"--trace", ""}, "--trace needs a file name"},
      {{"--trace"}, "--trace needs a value"},
      {{"--absent", "--mains", "70"}, "--mains takes 50 or 60, not '70'"},
  };
  for (const Case& c : cases) {
    const SimCommandLine r = parseSimOptions(c.arguments);
    // Unlike the test above, a mismatch here does not stop the loop, so one run reports every
    // wrong case.
    EXPECT_EQ(r.action, Action::error) << ::testing::PrintToString(c.arguments);
    EXPECT_EQ(r.message, c.message);
  }
}

TEST(SimOptions, HelpAndVersionWinOverWhatFollows) {
  // Letters behind a single dash are read one by one and the first decides: -hV is help, and -Vh
  // below is version.
  for (const char* help : {"--help", "-h", "--he", "-hV"})
    EXPECT_EQ(parseSimOptions({help}).action, Action::help) << help;
  for (const char* version : {"--version", "-V", "--v", "-Vh"})
    EXPECT_EQ(parseSimOptions({version}).action, Action::version) << version;
  // After -- the word --help is a plain argument, and those are refused.
  EXPECT_EQ(parseSimOptions({"--", "--help"}).action, Action::error);
  // Arguments are read from left to right and the first help or error settles the outcome: here
  // --help is reached before --bogus, in the next line after it.
  EXPECT_EQ(parseSimOptions({"--mains", "60", "--help", "--bogus"}).action, Action::help);
  EXPECT_EQ(parseSimOptions({"--bogus", "--help"}).action, Action::error);
}

TEST(SimOptions, SummaryNamesTheSimulatedBoardAndWhatItFeeds) {
  struct Case {
    std::vector<std::string> arguments;
    std::string summary;
  };
  // The parts about absence, a stuck converter and the trace appear only when set, and channels
  // not named on the command line still show their default waves.
  const Case cases[] = {
      {{},
       "simulated board, no port: 1=sine:500:60 2=square:300:40 3=ramp:-450:450:90 4=noise:80, zero 0, mains 50 Hz, "
       "conversion 1 ms"},
      {{"--channel", "2=dc:-12.5", "--zero", "-640", "--mains", "60", "--conversion-ms", "2.5", "--absent", "--stuck",
        "--trace", "run.vcd"},
       "simulated board, no port: 1=sine:500:60 2=dc:-12.5 3=ramp:-450:450:90 4=noise:80, zero -640, mains 60 Hz, "
       "conversion 2.5 ms, absent (every status line rests high), stuck (no conversion finishes), trace to run.vcd"},
  };
  for (const Case& c : cases) {
    const SimCommandLine r = parseSimOptions(c.arguments);
    ASSERT_EQ(r.action, Action::run) << r.message;
    EXPECT_EQ(simBoardSummary(r.options), c.summary);
  }
}

TEST(SimOptions, HelpListsEveryOptionAndWarnsOfLongTraces) {
  const std::string help = simHelp();
  // Each text is looked for anywhere in the help, so order and layout are free. The list is kept
  // by hand: a new option is checked only once it is added here.
  for (const char* option :
       {"--channel N=WAVE", "dc:MV", "sine:AMPLITUDE_MV:PERIOD_S", "square:AMPLITUDE_MV:PERIOD_S",
        "ramp:FROM_MV:TO_MV:PERIOD_S", "noise:RMS_MV", "--zero COUNTS", "--mains 50|60", "--conversion-ms MS",
        "--absent", "--stuck", "--trace FILE", "--help", "--version", "a days-long trace is large"})
    EXPECT_NE(help.find(option), std::string::npos) << option;
  // The defaults it names are the ones used, and they read back as they are.
  for (size_t i = 0; i < 4; ++i) {
    // Builds the value as a user would type it, numbering channels from 1: for i = 0 it is
    // 1=sine:500:60.
    const std::string text = std::to_string(i + 1) + "=" + waveformText(defaultWaveforms()[i]);
    EXPECT_NE(help.find(text), std::string::npos) << text;
    EXPECT_EQ(parseSimOptions({"--channel", text}).options.board.channels[i], defaultWaveforms()[i]);
  }
  // Searching backwards from position 0 can match only at the very start, so this holds exactly
  // when the help opens with the usage text.
  EXPECT_EQ(help.rfind(simUsage(), 0), 0u);
}

}  // namespace
}  // namespace veltor
