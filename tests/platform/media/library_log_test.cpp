// The repeat limit in front of the media library's log.
#include "platform/media/library_log.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using platform::media::RepeatLimiter;

/// What the limiter lets through of `message`: the message itself, a count, or nothing.
std::string outcome(RepeatLimiter& limiter, const std::string& message)
{
    const auto verdict = limiter.note(message);
    if (verdict.pass) {
        return message;
    }
    return verdict.repeated ? "repeated " + std::to_string(*verdict.repeated) : std::string();
}

TEST(RepeatLimiter, AMessageRepeatedAmongChangingOnesIsCountedOnceAndTheOthersAreEachPassed)
{
    // A read that fails the same way each time, between messages that each carry a new number: far more of those
    // than the limiter keeps.
    RepeatLimiter limiter;
    const std::string failure = "inflate return value: -3, incorrect header check\n";
    std::vector<std::string> ofTheFailure;
    for (int i = 1; i <= 1000; ++i) {
        if (const std::string said = outcome(limiter, failure); !said.empty()) {
            ofTheFailure.push_back(said);
        }
        const std::string changing = "read " + std::to_string(i) + "\n";
        EXPECT_EQ(outcome(limiter, changing), changing);
    }
    EXPECT_EQ(ofTheFailure,
              (std::vector<std::string>{failure, failure, failure, "repeated 10", "repeated 100", "repeated 1000"}));
}

TEST(RepeatLimiter, ForgetsOnlyTheMessageSeenLeastRecently)
{
    RepeatLimiter limiter;
    for (int i = 0; i < 5; ++i) {
        outcome(limiter, "old\n");
        outcome(limiter, "kept\n");
    }
    // Each message is seen once; "kept" comes again just before the limiter is full.
    for (size_t i = 0; i + 2 < RepeatLimiter::MostMessages; ++i) {
        outcome(limiter, "other " + std::to_string(i) + "\n");
    }
    EXPECT_EQ(outcome(limiter, "kept\n"), "");
    EXPECT_EQ(outcome(limiter, "one more\n"), "one more\n"); // the limiter is full: "old" goes
    EXPECT_EQ(outcome(limiter, "old\n"), "old\n");           // counted anew
    EXPECT_EQ(outcome(limiter, "kept\n"), "");

    limiter.reset();
    EXPECT_EQ(outcome(limiter, "kept\n"), "kept\n");
}

} // namespace
