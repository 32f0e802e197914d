// The feedback's side road: the user writes to the support team from the settings, the team answers, and the
// answer shows as unread in the user's feedback list.
#include "journeys/journey.h"

#include <QJsonDocument>
#include <QJsonObject>

#include <gtest/gtest.h>

namespace {

using namespace std::chrono_literals;
using namespace journeys;

const QPoint FeedbackRow{187, 276};
// The help page's "我要反馈", the input page's text and its "发送", and the back item of the pages that follow.
const QPoint WriteFeedbackButton{187, 290};
const QPoint FeedbackText{187, 130};
const QPoint SendItem{350, 44};
const QPoint BackItem{12, 42};
// The thread's page: the user's message, a pale violet bubble on the right.
const QPoint OwnMessageBubble{215, 147};
constexpr QRgb OwnMessageColour = qRgb(230, 219, 251);
// The user's feedback list: the first thread's red unread mark.
const QPoint UnreadMark{11, 82};
constexpr QRgb UnreadColour = qRgb(232, 83, 79);

constexpr auto ScreenLimit = 30s;

/// How many messages the app has posted to the feedback service (its requests name their action in the query).
int postedMessages(LocalService& service)
{
    int posted = 0;
    for (const auto& entry : service.journal()) {
        const QJsonObject request = entry.toObject();
        posted += request.value(QStringLiteral("path")).toString() == QLatin1String("/feedback/") &&
                          request.value(QStringLiteral("query")).toString().contains(QStringLiteral("a=postmsg"))
                      ? 1
                      : 0;
    }
    return posted;
}

TEST(Feedback, AMessageFromTheSettingsReachesTheTeamAndItsAnswerShowsAsUnread)
{
    Journey journey;
    ASSERT_TRUE(journey.launch());
    ASSERT_TRUE(journey.logIn());
    ASSERT_TRUE(journey.openSettings());
    journey.tap(FeedbackRow);
    ASSERT_TRUE(journey.waitForStillScreen(
        [](const QImage& s) { return isAccent(s.pixel(WriteFeedbackButton)) && isPale(s.pixel(187, 500)); },
        ScreenLimit))
        << "no help page with its feedback button";
    journey.shot(QStringLiteral("feedback-help"));
    journey.tap(WriteFeedbackButton);
    ASSERT_TRUE(journey.waitForStillScreen([](const QImage& s) { return !isPale(s.pixel(187, 500)); }, ScreenLimit))
        << "no page to write on";
    journey.tap(FeedbackText);
    journey.type(QStringLiteral("The upload stops at the third photo"));
    journey.shot(QStringLiteral("feedback-written"));
    journey.tap(SendItem);
    ASSERT_TRUE(journey.waitUntil([&] { return postedMessages(journey.service) == 1; }, ScreenLimit))
        << "the message was not sent";
    ASSERT_TRUE(journey.waitForStillScreen(
        [](const QImage& s) { return isNear(s.pixel(OwnMessageBubble), OwnMessageColour); }, ScreenLimit))
        << "the thread does not show the message";
    journey.shot(QStringLiteral("feedback-thread"));

    // The support team answers the service's first thread: the one this message opened.
    const QJsonObject answered =
        QJsonDocument::fromJson(
            journey.service.postForm("/feedback/staffreply", "id=1&content=Thanks%2C+we+look+into+it"))
            .object();
    ASSERT_TRUE(answered.value(QStringLiteral("ok")).toBool()) << "the service keeps no thread of the message";
    journey.tap(BackItem);
    EXPECT_TRUE(journey.waitForStillScreen([](const QImage& s) { return isNear(s.pixel(UnreadMark), UnreadColour); },
                                           ScreenLimit))
        << "the answer does not show as unread in the feedback list";
    journey.shot(QStringLiteral("feedback-answered"));
    EXPECT_TRUE(journey.quit());
}

} // namespace
