#pragma once
/// Replies of a list endpoint that a broken or hostile peer gives, and how many videos each truly holds.

#include "core/util/localized_string.h"
#include "devservice/core/faults.h"
#include "screens/common/status_hud.h"
#include "support/ui_driver.h"
#include "support/wait.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <functional>
#include <string>
#include <vector>

struct HostileList {
    const char* what;
    std::string body;
    std::size_t videos;
};

/// One video whose description would take the screens a minute to lay out.
inline std::string longDescription()
{
    std::string description(300000, 'x');
    for (int line = 0; line < 3000; ++line) {
        description += "\\n";
    }
    return R"({"errno":0,"video_list":[{"video_id":"12","desc":")" + description + R"("}]})";
}

inline std::vector<HostileList> hostileLists()
{
    return {
        {"an HTML page", "<!DOCTYPE html><html><body><h1>502 Bad Gateway</h1></body></html>", 0},
        {"cut JSON", R"({"errno":0,"video_list":[{"video_id":"1","cover_info":{"w":)", 0},
        {"empty", "", 0},
        {"a list that is a text", R"({"errno":0,"video_list":"none"})", 0},
        {"a list that is an object", R"({"errno":0,"video_list":{"video_id":"1"}})", 0},
        {"an errno beyond 32 bits", R"({"errno":4294967296,"video_list":[{"video_id":"1"}]})", 0},
        {"ids not the service's", R"({"errno":0,"video_list":[{"video_id":-1},{"video_id":"../../x"}]})", 0},
        {"garbage after a NUL", std::string(R"({"errno":0,"video_list":[{"video_id":"1"}]})") + '\0' + "junk", 0},
        {"cover sizes no picture has",
         R"({"errno":0,"video_list":[{"video_id":"7","cover_info":{"w":1,"h":2147483647}},)"
         R"({"video_id":"8","cover_info":{"w":0,"h":0}},{"video_id":"9","cover_info":{"w":-4,"h":1e300}}]})",
         3},
        {"a description of 300,000 characters on 3,000 lines", longDescription(), 1},
        {"counts no video has",
         R"({"errno":0,"video_count":-3,"video_list":[{"video_id":"11","like_count":-7,"play_count":4294967297}]})", 1},
    };
}

/// Whether a shown count reads as no count can: below zero, or beyond 32 bits cut to its end.
inline bool isCountNoVideoHas(const QString& text)
{
    return text.contains(QLatin1Char('-')) || text.contains(QStringLiteral("214748"));
}

/// Makes every request to `path` get the case's reply, with no toast left from the case before.
inline void answerEveryRequest(devservice::Faults& faults, testsupport::UiDriver& driver, const std::string& path,
                               const HostileList& item)
{
    faults.clear();
    faults.add({.path = path, .times = devservice::Fault::Always, .text = item.body});
    StatusHUD::dismiss();
    driver.settle();
}

/// Waits for the screen's answer to the case: the videos the reply holds, or, for one that holds none, the list's own
/// failure words and no word of the network, since a reply came.
inline void expectListFrom(testsupport::UiDriver& driver, const HostileList& item,
                           const std::function<std::size_t()>& rows)
{
    if (item.videos == 0) {
        WAIT_UNTIL(
            (driver.settle(), driver.findByText(localizedString(QStringLiteral("Toast_Error_Retry"))) != nullptr));
        EXPECT_EQ(driver.findByText(localizedString(QStringLiteral("Http_Error_Tip2"))), nullptr);
    } else {
        WAIT_UNTIL(rows() == item.videos);
    }
    driver.settle();
    EXPECT_EQ(rows(), item.videos);
}
