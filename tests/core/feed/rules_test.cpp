#include "core/feed/feed_url.h"
#include "core/feed/video_player_unit.h"

#include "core/service/zq_settings.h"
#include "platform/net/reachability.h"
#include "support/app_world.h"

#include <gtest/gtest.h>

#include <optional>

using platform::NetworkStatus;

TEST(FeedLinks, OnlyWebLinksAreFollowed)
{
    const std::pair<const char*, bool> cases[] = {
        {"http://127.0.0.1:8080/v.mp4", true},
        {"HTTPS://host/v.mp4", true},
        {"file:///etc/passwd", false},
        {"/data/v.mp4", false},
        {"ftp://host/v.mp4", false},
        {"http:///nohost", false},
        {"", false},
        {"javascript:alert(1)", false},
    };
    for (const auto& [text, web] : cases) {
        EXPECT_EQ(FeedUrl::isWebUrl(QString::fromLatin1(text)), web) << text;
        // What an image view is given: the link itself, or nothing so that its placeholder stays.
        EXPECT_EQ(FeedUrl::webUrl(QString::fromLatin1(text)).isEmpty(), !web) << text;
    }
}

TEST(PlaybackNetworkRules, AutoPlayFollowsTheSettingAndTheNetwork)
{
    testsupport::AppWorld world; // a sandbox of its own: the setting starts unwritten
    struct Case {
        std::optional<int> setting;
        NetworkStatus network;
        bool autoPlay;
        const char* type;
    };
    const Case cases[] = {
        {std::nullopt, NetworkStatus::ViaWiFi, true, "WiFi"},
        {std::nullopt, NetworkStatus::ViaCellular, false, "WWAN"},
        {0, NetworkStatus::ViaCellular, true, "WWAN"},
        {1, NetworkStatus::ViaCellular, false, "WWAN"},
        {1, NetworkStatus::ViaWiFi, true, "WiFi"},
        {2, NetworkStatus::ViaWiFi, false, "WiFi"},
        {0, NetworkStatus::NotReachable, false, "None"},
    };
    for (const Case& c : cases) {
        if (c.setting) {
            ZQSettings::setVideoAutoPlayModel(*c.setting);
        }
        platform::Reachability::shared().setOverride(c.network);
        EXPECT_EQ(VideoPlayerUnit::canAtuoPlay(), c.autoPlay) << c.setting.value_or(-1) << int(c.network);
        EXPECT_EQ(VideoPlayerUnit::currentNetworkTypeString(), c.type);
    }
}
