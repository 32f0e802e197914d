// A hot video's side road: the user likes it, shares it on Sina Weibo through the platform's own pages, and
// reports it.
#include "journeys/journey.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTime>
#include <QUrlQuery>

#include <gtest/gtest.h>

namespace {

using namespace std::chrono_literals;
using namespace journeys;

// The video page's bar: like, share, more.
const QPoint LikeButton{49, 568};
const QPoint ShareButton{190, 568};
const QPoint MoreButton{315, 568};
// The share sheet's Sina Weibo, the platform's "允许" on its authorisation page, the share page's "分享".
const QPoint WeiboItem{234, 472};
const QPoint SheetCancel{187, 642};
// Once the share sheet has slid in: the platforms' icon tiles, and its cancel row.
constexpr QRgb SheetIcon = qRgb(58, 58, 74);
constexpr QRgb SheetBottom = qRgb(34, 34, 46);
const QPoint AllowButton{187, 195};
const QPoint SharePageButton{334, 42};
const QPoint WeiboSwitch{318, 270};
// The report sheet's "广告骚扰" (reason 3).
const QPoint AdvertisingReason{187, 451};

constexpr auto ScreenLimit = 30s;

/// True while the video page shows its bar: the like button's outline or its filled heart.
bool showsVideoPage(const QImage& shot)
{
    for (int dy = -12; dy <= 12; ++dy) {
        for (int dx = -12; dx <= 12; ++dx) {
            const QRgb colour = shot.pixel(LikeButton + QPoint(dx, dy));
            if (qGray(colour) > 170 || isAccent(colour)) {
                return shot.pixel(ShareButton + QPoint(0, 24)) == shot.pixel(LikeButton + QPoint(0, 24));
            }
        }
    }
    return false;
}

/// The fields of the app's last request to `path`, a form whose values may be in Base64 ("encode=base64").
QUrlQuery lastForm(Journey& journey, const QString& path)
{
    QString body;
    for (const auto& entry : journey.service.journal()) {
        const QJsonObject request = entry.toObject();
        if (request.value(QStringLiteral("path")).toString() == path) {
            body = request.value(QStringLiteral("body")).toString();
        }
    }
    return QUrlQuery(body);
}

QString decoded(const QUrlQuery& form, const QString& key)
{
    const QByteArray value = form.queryItemValue(key, QUrl::FullyDecoded).toLatin1();
    return form.queryItemValue(QStringLiteral("encode")) == QLatin1String("base64")
               ? QString::fromUtf8(QByteArray::fromBase64(value))
               : QString::fromLatin1(value);
}

/// The video `id` as the service describes it to the user with `token`.
QJsonObject videoAsSeenBy(LocalService& service, const QString& token, const QString& id)
{
    const QJsonObject answer =
        QJsonDocument::fromJson(service.askAs(token, "GET", "/reelix/info?video_ids=%5B" + id.toLatin1() + "%5D"))
            .object();
    return answer.value(QStringLiteral("video_list")).toArray().first().toObject();
}

TEST(HotVideo, LikedSharedOnSinaWeiboAndReportedAsTheServiceRecords)
{
    Journey journey;
    ASSERT_TRUE(journey.launch());
    ASSERT_TRUE(journey.logIn());
    journey.tap(HotTab);
    ASSERT_TRUE(journey.waitForAHotVideo()) << "the hot feed shows no video";
    journey.shot(QStringLiteral("hot-feed"));
    ASSERT_TRUE(journey.openFirstHotVideo(showsVideoPage)) << "no video page";

    journey.tap(LikeButton);
    ASSERT_TRUE(journey.waitForRequests(QStringLiteral("/reelix/like/add"), 1, ScreenLimit)) << "the like was not sent";
    EXPECT_TRUE(journey.waitForStillScreen([](const QImage& s) { return isAccent(s.pixel(LikeButton)); }, ScreenLimit))
        << "the heart does not fill";
    journey.shot(QStringLiteral("hot-video-liked"));
    const QString video =
        QUrlQuery(journey.lastSent(QStringLiteral("/reelix/like/add"))).queryItemValue(QStringLiteral("video_id"));
    ASSERT_FALSE(video.isEmpty());
    const QJsonObject liked = videoAsSeenBy(journey.service, journey.sessionToken(), video);
    EXPECT_EQ(liked.value(QStringLiteral("like_before")).toInt(), 1) << "the service keeps no like of this user";

    journey.tap(ShareButton);
    ASSERT_TRUE(journey.waitForStillScreen(
        [](const QImage& s) {
            return isNear(s.pixel(WeiboItem), SheetIcon) && isNear(s.pixel(SheetCancel), SheetBottom);
        },
        ScreenLimit))
        << "no share sheet";
    journey.shot(QStringLiteral("share-sheet"));
    journey.tap(WeiboItem);
    ASSERT_TRUE(journey.waitForStillScreen(
        [](const QImage& s) { return isAccent(s.pixel(AllowButton)) && isPale(s.pixel(187, 400)); }, ScreenLimit))
        << "no authorisation page of the platform";
    journey.tap(AllowButton);
    ASSERT_TRUE(journey.waitForStillScreen(
        [](const QImage& s) { return isAccent(s.pixel(SharePageButton)) && isAccent(s.pixel(WeiboSwitch)); },
        ScreenLimit))
        << "no share page with Sina Weibo chosen";
    journey.shot(QStringLiteral("share-page"));
    journey.tap(SharePageButton);
    ASSERT_TRUE(journey.waitForRequests(QStringLiteral("/social/api/2.0/share_batch"), 1, ScreenLimit))
        << "the share was not sent";
    const QUrlQuery share = lastForm(journey, QStringLiteral("/social/api/2.0/share_batch"));
    EXPECT_TRUE(decoded(share, QStringLiteral("session_keys")).startsWith(QStringLiteral("sinaweibo_")));
    EXPECT_FALSE(decoded(share, QStringLiteral("content")).isEmpty());
    // The shared link leads to the video's page on the service.
    const QString link = decoded(share, QStringLiteral("url"));
    EXPECT_TRUE(link.endsWith(QLatin1Char('/') + video)) << link.toStdString();
    EXPECT_FALSE(journey.service.fetch(QUrl(link).path().toLatin1()).isEmpty()) << "the shared link shows nothing";

    ASSERT_TRUE(journey.waitForStillScreen(showsVideoPage, ScreenLimit)) << "the share does not lead back to the video";
    journey.tap(MoreButton);
    ASSERT_TRUE(
        journey.waitForStillScreen([](const QImage& s) { return isPale(s.pixel(AdvertisingReason)); }, ScreenLimit))
        << "no report reasons";
    journey.shot(QStringLiteral("report-reasons"));
    journey.tap(AdvertisingReason);
    ASSERT_TRUE(journey.waitForRequests(QStringLiteral("/reelix/accuse"), 1, ScreenLimit)) << "the report was not sent";
    const QUrlQuery report(journey.lastSent(QStringLiteral("/reelix/accuse")));
    EXPECT_EQ(report.queryItemValue(QStringLiteral("video_id")), video);
    EXPECT_EQ(report.queryItemValue(QStringLiteral("type")), QStringLiteral("3"));
    journey.shot(QStringLiteral("reported"));
    EXPECT_TRUE(journey.quit());
}

} // namespace

namespace {

// The video page's picture while it shows the player's error: the label under its retry button.
const QPoint VideoPagePlayButton{187, 295};
const QRect ErrorLabel{110, 318, 155, 22};
// How many stretches of still screen the frame count may wait for, while the display disturbs the window.
constexpr int QuietAttempts = 5;

/// The number of frames the app has shown, one line each in its frame-time file.
int framesShown(const QString& frameTimes)
{
    QFile file(frameTimes);
    return file.open(QIODevice::ReadOnly) ? static_cast<int>(file.readAll().count('\n')) : 0;
}

TEST(HotVideo, AVideoThatFailsShowsItsRetryAndThenThePageDrawsNothing)
{
    Journey journey;
    testsupport::TemporaryFolder measures;
    const QString frameTimes = measures.file(QStringLiteral("frames.txt"));
    journey.setAppEnvironment(QStringLiteral("REELIX_FRAME_TIMES"), frameTimes);
    ASSERT_TRUE(journey.launch());
    journey.tap(HotTab);
    ASSERT_TRUE(journey.waitForAHotVideo()) << "the hot feed shows no video";
    ASSERT_TRUE(journey.openFirstHotVideo([](const QImage& s) {
        return !accentNear(s, HotTab) && isWhiteText(s.pixel(VideoPagePlayButton));
    })) << "no video page";

    // Every video's link leads to an empty file.
    const QString empty = QStringLiteral("/reelix/media/empty.mp4");
    journey.service.addFault(
        QStringLiteral("/api/sharedownload"),
        {{QStringLiteral("times"), -1},
         {QStringLiteral("text"),
          QStringLiteral(R"({"errno":0,"list":[{"dlink":"%1%2","fs_id":"1"}]})").arg(journey.service.base(), empty)}});
    journey.service.addFault(empty, {{QStringLiteral("times"), -1}, {QStringLiteral("text"), QString()}});
    journey.tap(VideoPagePlayButton);
    ASSERT_TRUE(journey.waitForRequests(empty, 1, ScreenLimit)) << "the video was not asked for";
    const bool failed = journey.waitForStillScreen([](const QImage& s) { return whiteIn(s, ErrorLabel); }, ScreenLimit);
    journey.shot(QStringLiteral("video-failed"));
    ASSERT_TRUE(failed) << "no error with its retry";

    // A page whose error shows draws only when something on it changes; only the status bar's clock may, once.
    // Frames are counted over stretches that the display left the window alone, since it draws after an expose
    // or a change of focus; a page that keeps drawing draws in every stretch.
    (void)journey.desktop.disturbances(journey.window);
    std::optional<int> drawn;
    bool minuteTurned = false;
    for (int attempt = 0; attempt < QuietAttempts && !drawn; ++attempt) {
        pause(300ms); // a frame the display asked for may come a little after its event
        const int before = framesShown(frameTimes);
        const QTime start = QTime::currentTime();
        pause(3s);
        const int frames = framesShown(frameTimes) - before;
        if (journey.desktop.disturbances(journey.window) == 0) {
            drawn = frames;
            minuteTurned = QTime::currentTime().minute() != start.minute();
        }
    }
    ASSERT_TRUE(drawn.has_value()) << "the display never left the window alone";
    EXPECT_LE(*drawn, minuteTurned ? 1 : 0) << "frames drawn under the error";
    ASSERT_TRUE(journey.quit());
}

} // namespace
