#include "platform/runtime/registry.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <thread>
#include <vector>

using namespace platform;
using namespace std::chrono_literals;

namespace {

// How long a test waits for a thread that must not be blocked; it only runs out when the registry is wrong.
constexpr auto Stuck = 20s;

std::promise<void>* gSlowMayFinish = nullptr;
std::promise<void>* gSlowStarted = nullptr;
std::atomic<int> gSlowMade{0};

/// A manager whose constructor takes as long as the test wants.
struct SlowManager {
    SlowManager()
    {
        ++gSlowMade;
        gSlowStarted->set_value();
        gSlowMayFinish->get_future().wait();
    }
};

struct ExistingManager {};
struct OtherManager {};

} // namespace

TEST(Registry, AManagerBeingMadeBlocksOnlyThoseWhoAskForIt)
{
    Registry registry;
    ExistingManager& existing = registry.get<ExistingManager>();
    std::promise<void> mayFinish;
    std::promise<void> started;
    gSlowMayFinish = &mayFinish;
    gSlowStarted = &started;
    gSlowMade = 0;

    auto first = std::async(std::launch::async, [&] { return &registry.get<SlowManager>(); });
    ASSERT_EQ(started.get_future().wait_for(Stuck), std::future_status::ready);

    // While the slow one is being made, another thread reaches what exists and makes something new.
    auto other = std::async(std::launch::async, [&] {
        return std::make_pair(&registry.get<ExistingManager>(), &registry.get<OtherManager>());
    });
    ASSERT_EQ(other.wait_for(Stuck), std::future_status::ready);
    EXPECT_EQ(other.get().first, &existing);
    EXPECT_TRUE(registry.has<OtherManager>());
    EXPECT_FALSE(registry.has<SlowManager>());

    // A second caller of the slow one waits for it and gets the same instance.
    auto second = std::async(std::launch::async, [&] { return &registry.get<SlowManager>(); });
    mayFinish.set_value();
    ASSERT_EQ(first.wait_for(Stuck), std::future_status::ready);
    ASSERT_EQ(second.wait_for(Stuck), std::future_status::ready);
    EXPECT_EQ(first.get(), second.get());
    EXPECT_EQ(gSlowMade, 1);
}

TEST(Registry, EndsOnlyOnceTheManagerAnotherThreadIsMakingIsMade)
{
    auto registry = std::make_unique<Registry>();
    std::promise<void> mayFinish;
    std::promise<void> started;
    gSlowMayFinish = &mayFinish;
    gSlowStarted = &started;
    gSlowMade = 0;

    auto making = std::async(std::launch::async, [&] { registry->get<SlowManager>(); });
    ASSERT_EQ(started.get_future().wait_for(Stuck), std::future_status::ready);
    auto ending = std::async(std::launch::async, [&] { registry.reset(); });
    mayFinish.set_value(); // the registry is ending or about to: the manager made now must still find it
    ASSERT_EQ(making.wait_for(Stuck), std::future_status::ready);
    ASSERT_EQ(ending.wait_for(Stuck), std::future_status::ready);
    EXPECT_EQ(gSlowMade, 1);
}
