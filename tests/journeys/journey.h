#pragma once
/// One journey's world: a display, the local service, the app on them, and what a person checks by eye.

#include "support/desktop/desktop.h"
#include "support/desktop/programs.h"

#include <QImage>
#include <QJsonObject>

#include <QPoint>
#include <QRect>
#include <QSize>
#include <QStringList>
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <span>

namespace journeys {

// Where the phone screen shows its controls, in points (the window is 375 × 667 at scale 1).
inline constexpr QPoint HotTab{154, 42};
inline constexpr QPoint OwnVideosTab{237, 42};
inline constexpr QPoint LoginButton{187, 434}; // the green button of the logged-out personal page
// The login page fills the window's width, so its fields sit here on the pad too.
inline constexpr QPoint NameField{187, 151};
inline constexpr QPoint PasswordField{187, 208};
inline constexpr QPoint SubmitButton{187, 265};
inline constexpr QPoint CreateButton{187, 621};
inline constexpr QPoint RightBarItem{345, 42}; // "next", "produce", "publish"
inline constexpr QPoint LeftBarItem{30, 42};
inline constexpr QPoint SettingsButton{359, 42}; // the main screen's gear
inline constexpr QPoint LogOutButton{187, 413};  // the red button below the rows of the logged-in settings
// The photo picker's first rows: the round marks of the first photos, four to a row; its bar's next step, white
// text once enabled.
inline constexpr QPoint PhotoMarks[] = {{78, 148}, {171, 148}, {264, 148}, {78, 268}, {171, 268}};
inline constexpr QRect NextStepItem{318, 34, 48, 16};
// The theme list: the second theme, and its name bar, tinted when the theme is the chosen one.
inline constexpr QPoint SecondTheme{187, 330};
inline constexpr QPoint SecondThemeBar{250, 463};
// The own page's first video: its draft badge, green once the video is produced, its cover and play button.
inline constexpr QPoint DraftBadge{322, 175};
inline constexpr QRect DraftCover{0, 170, 375, 360};
inline constexpr QPoint DraftPlayButton{190, 352};

/// The device that the app plays: its window's size and where its main screen shows what every journey taps.
struct Device {
    QStringList arguments; // what the app is started with to play it
    QSize size;            // its window, in points
    QPoint hotTab;
    QPoint ownVideosTab;
    QPoint loginButton; // the green button of the logged-out personal page
    QPoint createButton;
    QPoint firstHotCard;
    QPoint pullFrom; // a pull down the feed, far enough to load it again
    QPoint pullTo;
};

Device phone();
Device pad();

/// The login page's green, as its login button shows it.
bool isLoginGreen(QRgb colour);
/// White or nearly: sheets, alerts and the album's lists, a switch's knob.
bool isPale(QRgb colour);
/// White text: a bar item once enabled, a label on a dark page.
bool isWhiteText(QRgb colour);
/// True when any pixel of `area` reads as white text.
bool whiteIn(const QImage& shot, QRect area);
/// True when each channel of `colour` is within `tolerance` of `wanted`'s (anti-aliasing, scaling, JPEG).
bool isNear(QRgb colour, QRgb wanted, int tolerance = 12);
/// True when some pixel within a few points of `point` is the accent (a thin mark, a tab's letters).
bool accentNear(const QImage& shot, QPoint point);

/// A theme's name bar is tinted with the accent while the theme is the chosen one.
bool tintedAsChosen(QRgb bar);
/// The finished videos that the app keeps in its caches.
QStringList cachedVideos(const QString& dataFolder);

class Journey {
public:
    explicit Journey(Device device = phone(), Programs programs = Programs::built());
    /// A journey whose test failed keeps its screenshots, the last look at the screen and the app's output in the
    /// build folder's test log area (Testing/Temporary/failed-journeys/<test>), where CI keeps them.
    ~Journey();
    Journey(const Journey&) = delete;
    Journey& operator=(const Journey&) = delete;

    /// Starts the app (with an album of `photos` on the first launch) and waits until it shows a screen.
    ::testing::AssertionResult launch(int photos = 12);
    /// Ends the app as closing its window does; true when it ended in good order (status 0).
    bool quit();
    /// Ends the app at once with SIGKILL, leaving whatever it was doing; true once it is gone.
    bool kill();
    /// Ends the app in good order and starts it again on the same data folder and album.
    ::testing::AssertionResult restart();

    QImage shot(const QString& keepAs = {});
    /// Keeps a copy of a file beside the screenshots, as `name`, when REELIX_JOURNEY_SHOTS is set.
    static void keepFile(const QString& path, const QString& name);
    void tap(QPoint point);
    void type(const QString& text) { desktop.type(text); }

    /// Waits, looking at the window, until `seen` holds for a screenshot.
    bool waitForScreen(const std::function<bool(const QImage&)>& seen, std::chrono::milliseconds limit);
    /// Like waitForScreen, and until the screen has come to rest: two looks in a row, alike, for which `seen` holds.
    /// Taps wait for it, since a screen that still slides in takes no tap.
    bool waitForStillScreen(const std::function<bool(const QImage&)>& seen, std::chrono::milliseconds limit);
    /// Waits, asking now and then, until `condition` holds.
    bool waitUntil(const std::function<bool()>& condition, std::chrono::milliseconds limit);
    /// Waits until the service has seen `count` requests of `path`.
    bool waitForRequests(const QString& path, int count, std::chrono::milliseconds limit);
    /// True once the video in `area` plays: looks a moment apart that are not black differ widely from the one
    /// before, twice (the poster giving way counts once).
    bool playsIn(QRect area);
    /// Waits until the hot feed shows its first card. The service makes its starter videos in the background after
    /// its first start: until they are there the feed is empty, and the user pulls it down to load it again.
    bool waitForAHotVideo();
    /// Pulls the hot feed down until it asks the service for its list again (a pull on a feed still settling is
    /// taken as a scroll, and tried again).
    bool refreshHotFeed();
    /// Taps the hot feed's first card until the video page shows, as `videoPage` knows it. A feed that has just
    /// loaded again may still be settling: a tap then only stops it, and is tried again.
    bool openFirstHotVideo(const std::function<bool(const QImage&)>& videoPage);
    /// What the app sent to `path` the last time, query and body, percent-decoded.
    QString lastSent(const QString& path);

    /// Opens the settings with the main screen's gear and waits until they show (logged in: their log-out button).
    ::testing::AssertionResult openSettings();
    /// From the main screen: the create button, five photos of the album, next, the second theme; stops before
    /// "produce". Screenshots are kept with the names that `shots` begins.
    ::testing::AssertionResult pickFivePhotosAndATheme(const QString& shots = {});
    /// From the photo picker with photos picked: goes on to the themes and chooses the second one.
    ::testing::AssertionResult chooseTheSecondTheme();
    /// Taps the pick corner of each photo at `marks` in the photo picker, each once its mark shows in the accent.
    ::testing::AssertionResult pickPhotos(std::span<const QPoint> marks);
    /// Taps the theme row at `row` until its name bar at `bar` shows it as the chosen one, and waits until the list
    /// stands still (the next tap is "制作" or "换一曲").
    ::testing::AssertionResult chooseTheme(QPoint row, QPoint bar);
    /// Logs in from the main screen through the own videos tab and the login page, as `name`.
    ::testing::AssertionResult logIn(const QString& name = QStringLiteral("walker"),
                                     const QString& password = QStringLiteral("Secret 42!"));

    /// The app's data folder (its sandbox: Documents, Library, tmp), as this process reads it.
    QString dataFolder() const { return dataView_.isEmpty() ? data_.path() : dataView_; }
    /// The album folder that the app is started with (its photo library).
    QString albumFolder() const { return album_.path(); }
    /// Starts the app from now on in a file system of its own: `setup` runs in its process before the program
    /// (see ReelixApp::setChildSetup), and this process reads the app's data folder at `dataView`.
    void runAppInside(std::function<void()> setup, const QString& dataView);
    /// Starts the app from now on with this environment variable set (a session bus of the journey's own, say).
    void setAppEnvironment(const QString& name, const QString& value) { appEnvironment_.emplace_back(name, value); }
    /// The secrets that the keychain file holds for the logged-in user (session tokens), decoded.
    QStringList keychainSecrets() const;
    /// The session token that the app sends as the logged-in user's (empty when none is stored).
    QString sessionToken() const;
    /// Files of the data folder other than the keychain file, files the app left in its home (desktop folders and
    /// temporary files), and the app's output, that contain `secret`, as written or in Base64.
    QStringList placesHolding(const QString& secret);

    const Device device;
    const Programs programs;
    Desktop desktop;
    LocalService service;
    std::unique_ptr<ReelixApp> app;
    unsigned long window = 0;

private:
    /// A screenshot of the window, remembered as the last look.
    QImage look();
    void keepWhatFailed();
    /// The login that the keychain file holds (its tokens and names), empty when none.
    QJsonObject keychainLogin() const;

    testsupport::TemporaryFolder data_;
    testsupport::TemporaryFolder album_;
    testsupport::TemporaryFolder home_;
    bool albumMade_ = false;
    std::function<void()> appSetup_;
    std::vector<std::pair<QString, QString>> appEnvironment_;
    QString dataView_;
    std::vector<std::pair<QString, QImage>> heldShots_; // named shots, kept only if the journey fails
    QImage lastLook_;
};

} // namespace journeys
