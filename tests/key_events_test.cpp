#include "platform/KeyEvents.h"

#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "platform/ScreenServices.h"
#include "platform/Unwind.h"
#include "support/RecordingPort.h"
#include "support/ScriptedHost.h"

namespace veltor {
namespace {

// Runs event points until a handler is entered; returns the event point it was entered at and
// runs the handler, which here only records which key it was.
struct Harness {
  KeyEvents keys;
  std::vector<std::string> entered;

  void arm(FunctionKey key, std::string name) {
    keys.armFunctionKey(key, [this, name] { entered.push_back(name); });
  }
  // Event points until one enters a handler (run here) or `limit` pass quietly.
  uint64_t runUntilEntry(int limit = 100) {
    for (int i = 0; i < limit; ++i) {
      try {
        keys.serviceKeyEvents();
      } catch (EnterHandler& e) {
        e.handler();
        return keys.eventPoints();
      }
    }
    return 0;
  }
};

TEST(KeyEvents, UnarmedPressesAreNotRemembered) {
  Harness h;
  h.keys.press(FunctionKey::F1);
  h.keys.pressAt(2, FunctionKey::F2);
  EXPECT_EQ(h.runUntilEntry(3), 0u);
  h.arm(FunctionKey::F1, "F1");
  h.arm(FunctionKey::F2, "F2");
  EXPECT_EQ(h.runUntilEntry(), 0u);
  EXPECT_TRUE(h.entered.empty());
}

TEST(KeyEvents, PressBySignalCountsAsOnePressOfAnArmedKey) {
  Harness h;
  h.keys.pressBySignal(FunctionKey::F2);  // before F2 is armed: forgotten
  EXPECT_EQ(h.runUntilEntry(3), 0u);
  h.arm(FunctionKey::F2, "F2");
  EXPECT_EQ(h.runUntilEntry(3), 0u);
  h.keys.pressBySignal(FunctionKey::F2);
  h.keys.pressBySignal(FunctionKey::F2);  // still pending: adds nothing
  EXPECT_EQ(h.runUntilEntry(), 7u);
  h.arm(FunctionKey::F2, "F2");
  EXPECT_EQ(h.runUntilEntry(), 0u);
  EXPECT_EQ(h.entered, std::vector<std::string>{"F2"});
}

TEST(KeyEvents, PressIsActedOnAtTheEventPointAfterItsStep) {
  Harness h;
  h.arm(FunctionKey::F2, "F2");
  h.keys.pressAt(5, FunctionKey::F2);
  EXPECT_EQ(h.runUntilEntry(), 5u);
  EXPECT_EQ(h.entered, std::vector<std::string>{"F2"});
  EXPECT_TRUE(h.keys.isHeld(FunctionKey::F2));
}

TEST(KeyEvents, BothKeysInOneStepGoF1First) {
  Harness h;
  h.arm(FunctionKey::F1, "F1");
  h.arm(FunctionKey::F2, "F2");
  h.keys.pressAt(3, FunctionKey::F2);
  h.keys.pressAt(3, FunctionKey::F1);
  EXPECT_EQ(h.runUntilEntry(), 3u);
  // The press left over is acted on at the first event point inside the first handler.
  EXPECT_EQ(h.runUntilEntry(), 4u);
  EXPECT_EQ(h.entered, (std::vector<std::string>{"F1", "F2"}));
}

// Of two pending presses the one made in the earlier step is acted on first, whichever key it
// is: a key pressed again while its handler holds it waits, armed again it comes before a press of
// the other key made after it.
TEST(KeyEvents, OfTwoPendingPressesTheEarlierIsActedOnFirst) {
  for (const auto& [earlier, later] :
       {std::pair{FunctionKey::F1, FunctionKey::F2}, std::pair{FunctionKey::F2, FunctionKey::F1}}) {
    const std::string name = earlier == FunctionKey::F1 ? "F1" : "F2";
    const std::string other = later == FunctionKey::F1 ? "F1" : "F2";
    SCOPED_TRACE(name + " first");
    Harness h;
    h.arm(earlier, name);
    h.arm(later, other);
    h.keys.pressAt(1, earlier);
    h.keys.pressAt(2, earlier);  // during its handler: held
    EXPECT_EQ(h.runUntilEntry(), 1u);
    EXPECT_EQ(h.runUntilEntry(2), 0u);
    h.arm(earlier, name + " again");
    h.keys.pressAt(4, later);  // both pending at event point 4
    EXPECT_EQ(h.runUntilEntry(), 4u);
    EXPECT_EQ(h.runUntilEntry(), 5u);
    EXPECT_EQ(h.entered, (std::vector<std::string>{name, name + " again", other}));
  }
}

TEST(KeyEvents, HeldKeyIsActedOnOnceArmedAgain) {
  Harness h;
  h.arm(FunctionKey::F2, "F2");
  h.keys.pressAt(1, FunctionKey::F2);
  h.keys.pressAt(2, FunctionKey::F2);  // during the handler: recorded, not acted on
  EXPECT_EQ(h.runUntilEntry(), 1u);
  EXPECT_EQ(h.runUntilEntry(5), 0u);
  EXPECT_TRUE(h.keys.isPending(FunctionKey::F2));
  h.arm(FunctionKey::F2, "F2 again");
  EXPECT_EQ(h.runUntilEntry(), 7u);
  EXPECT_EQ(h.entered, (std::vector<std::string>{"F2", "F2 again"}));
}

TEST(KeyEvents, TerminateRequestEntersItsHandlerUnlessStopped) {
  Harness h;
  h.keys.setTerminateHandler([&h] { h.entered.push_back("terminate"); });
  h.keys.requestTerminate();
  EXPECT_EQ(h.runUntilEntry(), 1u);
  h.keys.stopActing();
  EXPECT_EQ(h.runUntilEntry(), 0u);
  EXPECT_EQ(h.entered, std::vector<std::string>{"terminate"});
}

TEST(KeyEvents, PressWaitingWhenTheTerminalIsFirstReadCounts) {
  // The terminal starts to deliver keys when F1 is armed; a press it finds waiting in the
  // input is made at that moment and must not be lost.
  testing::RecordingPort port;
  testing::ScriptedHost host(port);
  ScreenServices services(host);
  host.onKeyReading = [&host] { host.keys->press(FunctionKey::F1); };
  bool entered = false;
  services.armFunctionKey(FunctionKey::F1, [&entered] { entered = true; });
  try {
    services.serviceKeyEvents();
  } catch (EnterHandler& e) {
    e.handler();
  }
  EXPECT_TRUE(entered);
}

TEST(KeyEvents, PressesFromAnotherThreadArrive) {
  Harness h;
  h.arm(FunctionKey::F1, "F1");
  std::thread([&h] { h.keys.press(FunctionKey::F1); }).join();
  EXPECT_EQ(h.runUntilEntry(), 1u);
}

}  // namespace
}  // namespace veltor
