// The own page's side road: a new nickname and a portrait from the album, kept by the service and shown after a
// restart.
#include "journeys/journey.h"

#include <QJsonDocument>
#include <QJsonObject>

#include <gtest/gtest.h>

namespace {

using namespace std::chrono_literals;
using namespace journeys;

// The own page's header: the name (a button) and the round portrait.
const QRect NameArea{80, 90, 120, 24};
const QPoint NameButton{112, 102};
const QRect Portrait{15, 84, 60, 60};
// The nickname alert: its field and its confirm button.
const QPoint NicknameField{187, 316};
const QPoint ConfirmNickname{249, 392};
// The portrait's action sheet, the album's first group, its second photo, and the crop screen's "选择".
const QPoint FromAlbum{187, 565};
const QPoint CameraRoll{187, 92};
const QPoint SecondPhoto{140, 110};
const QPoint ChooseCrop{325, 641};

constexpr auto ScreenLimit = 30s;

bool isAlertButton(QRgb colour)
{
    return qGray(colour) > 90 && qGray(colour) < 160;
}

/// The portrait that the service keeps for the user with `token`, decoded; null when it has none.
QImage servicePortrait(LocalService& service, const QString& token)
{
    const QJsonObject answer =
        QJsonDocument::fromJson(service.askAs(token, "POST", "/passport/api/portrait", "dovez=" + token.toLatin1()))
            .object();
    const QString id = answer.value(QStringLiteral("portrait")).toString();
    if (id.isEmpty()) {
        return {};
    }
    return QImage::fromData(service.fetch("/sys/portrait/item/" + id.toLatin1() + ".jpg"));
}

/// True when the header's round frame shows `portrait`, scaled to fill it: samples inside the circle match.
bool showsPortrait(const QImage& shot, const QImage& portrait)
{
    const QImage expected = portrait.scaled(Portrait.size(), Qt::KeepAspectRatioByExpanding, Qt::SmoothTransformation);
    const QPoint centre = Portrait.center() - Portrait.topLeft();
    for (int dy = -18; dy <= 18; dy += 9) {
        for (int dx = -18; dx <= 18; dx += 9) {
            const QRgb seen = shot.pixel(Portrait.topLeft() + centre + QPoint(dx, dy));
            const QRgb wanted = expected.pixel(centre + QPoint(dx, dy));
            if (!isNear(seen, wanted, 40)) {
                return false;
            }
        }
    }
    return true;
}

::testing::AssertionResult changeNickname(Journey& journey, const QString& name)
{
    journey.tap(NameButton);
    if (!journey.waitForStillScreen([](const QImage& s) { return isAlertButton(s.pixel(ConfirmNickname)); },
                                    ScreenLimit)) {
        return ::testing::AssertionFailure() << "the name offers no nickname alert";
    }
    // The field holds the current name: its end, then back over all of it (a nickname has 14 letters at most).
    journey.tap(NicknameField);
    journey.desktop.key("End");
    for (int letter = 0; letter < 14; ++letter) {
        journey.desktop.key("BackSpace");
    }
    journey.type(name);
    journey.shot(QStringLiteral("nickname-alert"));
    journey.tap(ConfirmNickname);
    if (!journey.waitForRequests(QStringLiteral("/reelix/nickname/update"), 1, ScreenLimit)) {
        return ::testing::AssertionFailure() << "the nickname was not sent";
    }
    return ::testing::AssertionSuccess();
}

::testing::AssertionResult pickPortraitFromTheAlbum(Journey& journey)
{
    journey.tap(Portrait.center());
    if (!journey.waitForStillScreen([](const QImage& s) { return isPale(s.pixel(FromAlbum)); }, ScreenLimit)) {
        return ::testing::AssertionFailure() << "the portrait offers no action sheet";
    }
    journey.tap(FromAlbum);
    // The album's groups, on a white list.
    if (!journey.waitForStillScreen(
            [](const QImage& s) { return isPale(s.pixel(187, 500)) && isPale(s.pixel(CameraRoll)); }, ScreenLimit)) {
        return ::testing::AssertionFailure() << "no album groups";
    }
    journey.tap(CameraRoll);
    if (!journey.waitForStillScreen(
            [](const QImage& s) { return isPale(s.pixel(187, 500)) && !isPale(s.pixel(SecondPhoto)); }, ScreenLimit)) {
        return ::testing::AssertionFailure() << "the group shows no photos";
    }
    journey.tap(SecondPhoto);
    if (!journey.waitForStillScreen([](const QImage& s) { return s.pixel(20, 600) == qRgb(0, 0, 0); }, ScreenLimit)) {
        return ::testing::AssertionFailure() << "no crop screen";
    }
    journey.shot(QStringLiteral("portrait-crop"));
    journey.tap(ChooseCrop);
    if (!journey.waitForRequests(QStringLiteral("/passport/api/portrait/upload"), 1, ScreenLimit)) {
        return ::testing::AssertionFailure() << "the portrait was not uploaded";
    }
    return ::testing::AssertionSuccess();
}

TEST(OwnPage, ANewNicknameAndAPortraitFromTheAlbumAreKeptByTheServiceAndShownAfterARestart)
{
    Journey journey;
    ASSERT_TRUE(journey.launch());
    ASSERT_TRUE(journey.logIn());
    // The header comes with the user's record: until then the page shows its spinner, and a tap on the name's
    // place finds nothing.
    ASSERT_TRUE(journey.waitForStillScreen([](const QImage& s) { return whiteIn(s, NameArea); }, ScreenLimit))
        << "the own page shows no name";
    const QImage walkerName = journey.shot().copy(NameArea);

    ASSERT_TRUE(changeNickname(journey, QStringLiteral("Seabird")));
    ASSERT_TRUE(
        journey.waitForStillScreen([&](const QImage& s) { return s.copy(NameArea) != walkerName; }, ScreenLimit))
        << "the header still shows the old name";
    const QString token = journey.sessionToken();
    const QJsonObject user =
        QJsonDocument::fromJson(journey.service.askAs(token, "GET", "/reelix/nickname/query")).object();
    EXPECT_EQ(user.value(QStringLiteral("nickname")).toString(), QStringLiteral("Seabird"));

    ASSERT_TRUE(pickPortraitFromTheAlbum(journey));
    const QImage portrait = servicePortrait(journey.service, token);
    ASSERT_FALSE(portrait.isNull()) << "the service keeps no portrait";
    EXPECT_EQ(portrait.width(), portrait.height()) << "the portrait is not the square of the crop frame";
    ASSERT_TRUE(journey.waitForStillScreen([&](const QImage& s) { return showsPortrait(s, portrait); }, ScreenLimit))
        << "the header does not show the portrait that the service keeps";
    const QImage changed = journey.shot(QStringLiteral("own-page-changed"));

    ASSERT_TRUE(journey.restart());
    journey.tap(OwnVideosTab);
    EXPECT_TRUE(journey.waitForStillScreen(
        [&](const QImage& s) { return s.copy(NameArea) == changed.copy(NameArea) && showsPortrait(s, portrait); },
        ScreenLimit))
        << "after a restart the header shows another name or portrait";
    journey.shot(QStringLiteral("own-page-restarted"));
    EXPECT_TRUE(journey.quit());
}

} // namespace
