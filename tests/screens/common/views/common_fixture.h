#pragma once
/// A fresh app world for the common views: its own registry, a manual clock and a phone screen.

#include "platform/runtime/clock.h"
#include "platform/runtime/registry.h"
#include "platform/ui/window.h"
#include "support/ui_driver.h"
#include "support/wait.h"

#include <gtest/gtest.h>

#include <chrono>

class CommonViews : public ::testing::Test {
protected:
    CommonViews() { driver.useClock(&clock); }
    ~CommonViews() override { driver.window().setRootViewController(nullptr); }

    /// Moves the clock by `seconds` and lets the main queue and the scene catch up.
    void pass(double seconds)
    {
        driver.advance(std::chrono::milliseconds(static_cast<long long>(seconds * 1000)));
        driver.settle();
    }

    platform::Registry registry;
    platform::ManualClock clock;
    testsupport::UiDriver driver;
};
