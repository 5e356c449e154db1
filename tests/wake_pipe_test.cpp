// The wake-up pipe the wait sleeps on: a key press, a signal or the window ends the sleep.
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "platform/WakePipe.h"

namespace veltor {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::system_clock;

TEST(WakePipe, NotifyFromAnotherThreadEndsALongSleep) {
  WakePipe wake;
  std::thread other([&wake] {
    std::this_thread::sleep_for(20ms);
    wake.notify();
  });
  // Without the notification this sleeps a minute and returns false.
  EXPECT_TRUE(wake.sleepUntil(Clock::now() + 60s));
  other.join();
}

TEST(WakePipe, NotifyBeforeTheSleepIsNotLostAndIsUsedOnce) {
  WakePipe wake;
  wake.notify();
  wake.notify();
  EXPECT_TRUE(wake.sleepUntil(Clock::now() + 60s));
  EXPECT_FALSE(wake.sleepUntil(Clock::now() + 10ms));  // both were drained
}

TEST(WakePipe, SleepsToTheDeadlineOnTheRealTimeClock) {
  WakePipe wake;
  const auto deadline = Clock::now() + 30ms;
  EXPECT_FALSE(wake.sleepUntil(deadline));
  EXPECT_GE(Clock::now(), deadline);
}

TEST(WakePipe, DeadlinePassedReturnsAtOnce) {
  WakePipe wake;
  EXPECT_FALSE(wake.sleepUntil(Clock::now() - 1s));
  wake.notify();
  EXPECT_TRUE(wake.sleepUntil(Clock::now() + 60s));  // a passed deadline left the notification there
}

}  // namespace
}  // namespace veltor
