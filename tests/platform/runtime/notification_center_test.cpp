#include "platform/runtime/notification_center.h"

#include "platform/runtime/registry.h"

#include <gtest/gtest.h>

#include <thread>

using namespace platform;

TEST(NotificationCenter, DeliversSynchronouslyInRegistrationOrderWithObjectAndInfo)
{
    Registry registry;
    auto& center = NotificationCenter::defaultCenter();
    std::vector<QString> seen;
    auto first = center.addObserver("Changed", [&](const Notification& n) {
        seen.push_back("first:" + n.object.toString() + ":" + n.userInfo.value("k").toString());
    });
    auto second = center.addObserver("Changed", [&](const Notification&) { seen.push_back("second"); });
    auto other = center.addObserver("Other", [&](const Notification&) { seen.push_back("other"); });

    center.post("Changed", QStringLiteral("obj"), {{"k", "v"}});
    EXPECT_EQ(seen, (std::vector<QString>{"first:obj:v", "second"}));
}

TEST(NotificationCenter, PostsOnThePostingThread)
{
    Registry registry;
    std::thread::id observed;
    auto observer = NotificationCenter::defaultCenter().addObserver(
        "Ping", [&](const Notification&) { observed = std::this_thread::get_id(); });
    std::thread poster([] { NotificationCenter::defaultCenter().post("Ping"); });
    const auto posterId = poster.get_id();
    poster.join();
    EXPECT_EQ(observed, posterId);
}

TEST(NotificationCenter, RemovalDuringAPostStopsLaterDelivery)
{
    Registry registry;
    auto& center = NotificationCenter::defaultCenter();
    int laterCalls = 0;
    Connection later;
    auto remover = center.addObserver("Tick", [&](const Notification&) { later.disconnect(); });
    later = center.addObserver("Tick", [&](const Notification&) { ++laterCalls; });
    auto selfRemoving = center.addObserver("Tick", [&](const Notification&) {});

    center.post("Tick");
    center.post("Tick");
    EXPECT_EQ(laterCalls, 0);
}

TEST(NotificationCenter, SenderFilterAndFreshCenterPerRegistry)
{
    int a = 0;
    int b = 0;
    {
        Registry registry;
        auto& center = NotificationCenter::defaultCenter();
        auto onlyA = center.addObserver(
            "Hit", [&](const Notification&) { ++a; }, &a);
        auto any = center.addObserver("Hit", [&](const Notification&) { ++b; });
        center.post("Hit", {}, {}, &a);
        center.post("Hit", {}, {}, &b);
        EXPECT_EQ(a, 1);
        EXPECT_EQ(b, 2);
    }
    Registry fresh;
    NotificationCenter::defaultCenter().post("Hit");
    EXPECT_EQ(b, 2) << "observers of an ended registry are gone";
}

namespace {
struct Order {
    static std::vector<QString>& log()
    {
        static std::vector<QString> entries;
        return entries;
    }
};
struct Older {
    ~Older() { Order::log().push_back("older"); }
};
struct Newer {
    Newer() { shared<Older>(); }
    ~Newer() { Order::log().push_back("newer"); }
};
} // namespace

TEST(Registry, MakesOncePerRegistryAndEndsInReverseOrder)
{
    Order::log().clear();
    {
        Registry registry;
        auto& first = shared<Newer>();
        EXPECT_EQ(&first, &shared<Newer>());
        EXPECT_TRUE(registry.has<Older>());
    }
    EXPECT_EQ(Order::log(), (std::vector<QString>{"newer", "older"}));
}
