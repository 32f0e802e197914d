#include "journeys/journey.h"

#include <QColor>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QUrl>

#include <algorithm>
#include <cstdlib>
#include <iostream>

namespace journeys {

namespace {

using namespace std::chrono_literals;

constexpr std::chrono::milliseconds WindowLimit{30000};
constexpr std::chrono::milliseconds QuitLimit{10000};
constexpr std::chrono::milliseconds PollStep{100};
constexpr std::chrono::milliseconds ScreenLimit{30000};
constexpr std::chrono::milliseconds StarterContentLimit{180000};

constexpr int BlackLevel = 24; // a channel this dark or darker reads as black

/// Keeps a journey's screenshots where REELIX_JOURNEY_SHOTS points, for a person to look at; false when it is not set.
bool keep(const QImage& shot, const QString& name)
{
    const QString folder = qEnvironmentVariable("REELIX_JOURNEY_SHOTS");
    if (folder.isEmpty()) {
        return false;
    }
    if (!name.isEmpty() && QDir().mkpath(folder)) {
        shot.save(folder + QLatin1Char('/') + name + QStringLiteral(".png"));
    }
    return true;
}

/// True when under half of `area`'s pixels read as black: a picture shows there.
bool showsAPicture(const QImage& area)
{
    int black = 0;
    int seen = 0;
    for (int y = 0; y < area.height(); y += 2) {
        for (int x = 0; x < area.width(); x += 2) {
            const QRgb pixel = area.pixel(x, y);
            black += std::max({qRed(pixel), qGreen(pixel), qBlue(pixel)}) <= BlackLevel ? 1 : 0;
            ++seen;
        }
    }
    return seen > 0 && black * 2 < seen;
}

/// True when over a tenth of the pixels looked at (every other one each way) differ between two looks at an area.
bool differWidely(const QImage& before, const QImage& now)
{
    int changed = 0;
    for (int y = 0; y < now.height() && y < before.height(); y += 2) {
        for (int x = 0; x < now.width() && x < before.width(); x += 2) {
            changed += now.pixel(x, y) != before.pixel(x, y) ? 1 : 0;
        }
    }
    return changed > now.width() * now.height() / 40;
}

/// Where the running test's failed journey keeps what it saw.
QDir failedJourneyFolder()
{
    const auto* test = ::testing::UnitTest::GetInstance()->current_test_info();
    const QString name =
        test ? QStringLiteral("%1.%2").arg(test->test_suite_name(), test->name()) : QStringLiteral("journey");
    return QDir(QStringLiteral(REELIX_FAILED_JOURNEYS) + QLatin1Char('/') + name);
}

/// The keychain file of the app's sandbox, where it keeps secrets when no desktop secret service answers.
QString keychainFile(const QString& dataFolder)
{
    return dataFolder + QStringLiteral("/Library/Keychain/items.json");
}

/// Every secret blob of the keychain file's items, as stored (typed JSON, bytes in base64).
void collectBlobs(const QJsonValue& value, QList<QByteArray>& blobs)
{
    if (value.isArray()) {
        for (const auto& item : value.toArray()) {
            collectBlobs(item, blobs);
        }
        return;
    }
    const QJsonObject object = value.toObject();
    for (auto at = object.begin(); at != object.end(); ++at) {
        if (at.key() == QLatin1String("secret")) {
            blobs.append(QByteArray::fromBase64(at->toObject().value(QStringLiteral("data")).toString().toLatin1()));
        } else {
            collectBlobs(*at, blobs);
        }
    }
}

bool isFeedBackground(QRgb colour)
{
    return qGray(colour) < 50;
}

} // namespace

Device phone()
{
    return {{}, {375, 667}, HotTab, OwnVideosTab, LoginButton, CreateButton, {95, 380}, {187, 300}, {187, 560}};
}

Device pad()
{
    return {{QStringLiteral("--device"), QStringLiteral("pad")},
            {768, 1024},
            {350, 42},
            {434, 42},
            {384, 613},
            {384, 978},
            {190, 650},
            {384, 400},
            {384, 860}};
}

bool isLoginGreen(QRgb colour)
{
    const QColor c = QColor::fromRgb(colour).toHsv();
    return c.hue() >= 120 && c.hue() <= 150 && c.saturation() > 120 && c.value() > 160;
}

bool isPale(QRgb colour)
{
    return qRed(colour) > 235 && qGreen(colour) > 235 && qBlue(colour) > 235;
}

bool isWhiteText(QRgb colour)
{
    return qRed(colour) > 200 && qGreen(colour) > 200 && qBlue(colour) > 200;
}

bool whiteIn(const QImage& shot, QRect area)
{
    for (int y = area.top(); y <= area.bottom(); ++y) {
        for (int x = area.left(); x <= area.right(); ++x) {
            if (isWhiteText(shot.pixel(x, y))) {
                return true;
            }
        }
    }
    return false;
}

bool isNear(QRgb colour, QRgb wanted, int tolerance)
{
    return std::abs(qRed(colour) - qRed(wanted)) <= tolerance &&
           std::abs(qGreen(colour) - qGreen(wanted)) <= tolerance &&
           std::abs(qBlue(colour) - qBlue(wanted)) <= tolerance;
}

bool accentNear(const QImage& shot, QPoint point)
{
    for (int dy = -6; dy <= 6; ++dy) {
        for (int dx = -6; dx <= 6; ++dx) {
            const QPoint at = point + QPoint(dx, dy);
            if (shot.rect().contains(at) && isAccent(shot.pixel(at))) {
                return true;
            }
        }
    }
    return false;
}

bool tintedAsChosen(QRgb bar)
{
    return qBlue(bar) > qGreen(bar) + 15;
}

QStringList cachedVideos(const QString& dataFolder)
{
    QStringList videos;
    const QDir folder(dataFolder + QStringLiteral("/Library/Caches/video"));
    for (const QFileInfo& file : folder.entryInfoList(QDir::Files)) {
        QFile video(file.absoluteFilePath());
        if (video.open(QIODevice::ReadOnly) && video.read(12).mid(4, 4) == "ftyp") {
            videos.append(file.absoluteFilePath());
        }
    }
    return videos;
}

Journey::Journey(Device device, Programs programs)
    : device(std::move(device)), programs(std::move(programs)), service(this->programs)
{
    // The folder shows the last failure only: an older one goes when the journey starts again, unless this test
    // has already failed in a journey before.
    if (!::testing::Test::HasFailure()) {
        failedJourneyFolder().removeRecursively();
    }
}

::testing::AssertionResult Journey::launch(int photos)
{
    if (!desktop.ok()) {
        return ::testing::AssertionFailure() << "Xvfb did not start";
    }
    if (!service.ok()) {
        return ::testing::AssertionFailure() << "the local service did not start";
    }
    if (!albumMade_ && photos > 0 && !makeAlbum(album_.path(), photos)) {
        return ::testing::AssertionFailure() << "no album";
    }
    albumMade_ = true;
    app = std::make_unique<ReelixApp>(desktop.name(), service.base(), data_.path(), album_.path(), programs);
    app->setHome(home_.path());
    app->setSecureService(service.tlsBase(), service.certificate());
    for (const auto& [name, value] : appEnvironment_) {
        app->setEnvironment(name, value);
    }
    if (appSetup_) {
        app->setChildSetup(appSetup_);
    }
    if (!app->start(device.arguments)) {
        return ::testing::AssertionFailure() << "reelix did not start";
    }
    const auto found = desktop.waitForWindow(app->pid(), WindowLimit);
    if (!found) {
        return ::testing::AssertionFailure() << "no window; the app said: " << app->output().toStdString();
    }
    window = *found;
    if (!waitForScreen(showsAScreen, WindowLimit)) {
        return ::testing::AssertionFailure() << "the window stays blank";
    }
    return ::testing::AssertionSuccess();
}

void Journey::runAppInside(std::function<void()> setup, const QString& dataView)
{
    appSetup_ = std::move(setup);
    dataView_ = dataView;
}

bool Journey::quit()
{
    const bool inOrder = app && app->terminate(QuitLimit) == 0;
    window = 0;
    return inOrder;
}

bool Journey::kill()
{
    const bool gone = app && app->kill(QuitLimit);
    window = 0;
    return gone;
}

::testing::AssertionResult Journey::restart()
{
    if (!quit()) {
        return ::testing::AssertionFailure() << "the app did not end in good order";
    }
    return launch();
}

void Journey::keepFile(const QString& path, const QString& name)
{
    const QString folder = qEnvironmentVariable("REELIX_JOURNEY_SHOTS");
    if (!folder.isEmpty() && QDir().mkpath(folder)) {
        QFile::remove(folder + QLatin1Char('/') + name);
        QFile::copy(path, folder + QLatin1Char('/') + name);
    }
}

QImage Journey::shot(const QString& keepAs)
{
    QImage image = look();
    if (!keep(image, keepAs) && !keepAs.isEmpty()) {
        heldShots_.emplace_back(keepAs, image);
    }
    return image;
}

QImage Journey::look()
{
    lastLook_ = desktop.screenshot(window);
    return lastLook_;
}

Journey::~Journey()
{
    if (::testing::Test::HasFailure()) {
        keepWhatFailed();
    }
}

void Journey::keepWhatFailed()
{
    QDir folder = failedJourneyFolder();
    folder.removeRecursively();
    if (!folder.mkpath(QStringLiteral("."))) {
        return;
    }
    for (const auto& [shotName, image] : heldShots_) {
        image.save(folder.filePath(shotName + QStringLiteral(".png")));
    }
    if (!lastLook_.isNull()) {
        lastLook_.save(folder.filePath(QStringLiteral("last-look.png")));
    }
    if (app) {
        QFile output(folder.filePath(QStringLiteral("app-output.txt")));
        if (output.open(QIODevice::WriteOnly)) {
            output.write(app->output().toUtf8());
        }
        if (!app->threadsWhenItHung().isEmpty()) {
            QFile threads(folder.filePath(QStringLiteral("app-threads-when-it-hung.txt")));
            if (threads.open(QIODevice::WriteOnly)) {
                threads.write(app->threadsWhenItHung().toUtf8());
            }
        }
    }
    std::cerr << "the screenshots of this failed journey are in " << folder.path().toStdString() << std::endl;
}

void Journey::tap(QPoint point)
{
    desktop.click(window, point);
}

bool Journey::waitForScreen(const std::function<bool(const QImage&)>& seen, std::chrono::milliseconds limit)
{
    for (auto waited = 0ms; waited < limit; waited += PollStep) {
        if (seen(look())) {
            return true;
        }
        pause(PollStep);
    }
    return false;
}

bool Journey::waitForStillScreen(const std::function<bool(const QImage&)>& seen, std::chrono::milliseconds limit)
{
    QImage before;
    return waitForScreen(
        [&](const QImage& now) {
            const bool still = seen(now) && now == before;
            before = now;
            return still;
        },
        limit);
}

bool Journey::waitUntil(const std::function<bool()>& condition, std::chrono::milliseconds limit)
{
    for (auto waited = 0ms; waited < limit; waited += PollStep) {
        if (condition()) {
            return true;
        }
        pause(PollStep);
    }
    return false;
}

bool Journey::waitForRequests(const QString& path, int count, std::chrono::milliseconds limit)
{
    return waitUntil([&] { return service.count(path) >= count; }, limit);
}

QString Journey::lastSent(const QString& path)
{
    QString text;
    for (const auto& entry : service.journal()) {
        const QJsonObject request = entry.toObject();
        if (request.value(QStringLiteral("path")).toString() == path) {
            text = request.value(QStringLiteral("query")).toString() + QLatin1Char('&') +
                   request.value(QStringLiteral("body")).toString();
        }
    }
    return QUrl::fromPercentEncoding(text.replace(QLatin1Char('+'), QLatin1Char(' ')).toUtf8());
}

bool Journey::playsIn(QRect area)
{
    // The video moving is two wide changes in a row between looks that are not black; the poster giving way, a
    // scroll or a cross-fade each make one, and a still look between them starts the count again.
    QImage before = shot().copy(area);
    int changes = 0;
    return waitForScreen(
        [&](const QImage& s) {
            const QImage now = s.copy(area);
            const bool moved = showsAPicture(before) && showsAPicture(now) && differWidely(before, now);
            changes = moved ? changes + 1 : 0;
            before = now;
            return changes >= 2;
        },
        ScreenLimit);
}

bool Journey::waitForAHotVideo()
{
    const auto cardShown = [this](const QImage& s) {
        return accentNear(s, device.hotTab) && !isFeedBackground(s.pixel(device.firstHotCard));
    };
    for (auto waited = 0ms; waited < StarterContentLimit; waited += ScreenLimit / 3) {
        if (waitForStillScreen(cardShown, ScreenLimit / 3)) {
            return true;
        }
        desktop.drag(window, device.pullFrom, device.pullTo);
    }
    return false;
}

bool Journey::refreshHotFeed()
{
    const QString hotList = QStringLiteral("/reelix/hotlist");
    const int asked = service.count(hotList);
    for (int attempt = 0; attempt < 3; ++attempt) {
        waitForStillScreen([this](const QImage& s) { return accentNear(s, device.hotTab); }, ScreenLimit / 3);
        desktop.drag(window, device.pullFrom, device.pullTo);
        if (waitForRequests(hotList, asked + 1, ScreenLimit / 3)) {
            return true;
        }
    }
    return false;
}

bool Journey::openFirstHotVideo(const std::function<bool(const QImage&)>& videoPage)
{
    for (int attempt = 0; attempt < 3; ++attempt) {
        tap(device.firstHotCard);
        if (waitForStillScreen(videoPage, ScreenLimit / 3)) {
            return true;
        }
    }
    return false;
}

::testing::AssertionResult Journey::pickFivePhotosAndATheme(const QString& shots)
{
    tap(CreateButton);
    if (!waitForScreen([](const QImage& s) { return !whiteIn(s, NextStepItem); }, ScreenLimit)) {
        return ::testing::AssertionFailure() << "no photo picker, or its next step is enabled before a photo is picked";
    }
    if (!waitForScreen([](const QImage& s) { return whiteIn(s, {68, 138, 20, 20}); }, ScreenLimit)) {
        return ::testing::AssertionFailure() << "the album shows no photo to pick";
    }
    if (auto picked = pickPhotos(PhotoMarks); !picked) {
        return picked;
    }
    if (!waitForScreen([](const QImage& s) { return whiteIn(s, NextStepItem); }, ScreenLimit)) {
        return ::testing::AssertionFailure() << "five photos picked, and still no next step";
    }
    shot(shots + QStringLiteral("02-photos-picked"));
    if (auto chosen = chooseTheSecondTheme(); !chosen) {
        return chosen;
    }
    shot(shots + QStringLiteral("03-theme-chosen"));
    return ::testing::AssertionSuccess();
}

::testing::AssertionResult Journey::chooseTheSecondTheme()
{
    if (!waitForStillScreen([](const QImage& s) { return whiteIn(s, NextStepItem); }, ScreenLimit)) {
        return ::testing::AssertionFailure() << "the photos are picked, and still no next step";
    }
    tap(RightBarItem);
    // The second theme's green hills, not yet tinted; then tinted once it is the chosen one.
    const auto themeList = [](const QImage& s) {
        const QRgb bar = s.pixel(SecondThemeBar);
        return !accentNear(s, PhotoMarks[0]) && qGreen(bar) > qBlue(bar); // the picker's marks are gone
    };
    if (!waitForScreen(themeList, ScreenLimit)) {
        return ::testing::AssertionFailure() << "no theme list";
    }
    if (!chooseTheme(SecondTheme, SecondThemeBar)) {
        return ::testing::AssertionFailure() << "the second theme does not show as chosen";
    }
    return ::testing::AssertionSuccess();
}

::testing::AssertionResult Journey::pickPhotos(std::span<const QPoint> marks)
{
    for (const QPoint mark : marks) {
        tap(mark);
        if (!waitForScreen([mark](const QImage& s) { return accentNear(s, mark); }, ScreenLimit)) {
            return ::testing::AssertionFailure() << "the photo at " << mark.x() << "," << mark.y() << " was not picked";
        }
    }
    return ::testing::AssertionSuccess();
}

::testing::AssertionResult Journey::chooseTheme(QPoint row, QPoint bar)
{
    const auto chosen = [bar](const QImage& s) { return tintedAsChosen(s.pixel(bar)); };
    // The list may still be sliding in when it first shows: a tap that finds no row is tried again.
    bool picked = false;
    for (int attempt = 0; attempt < 3 && !picked; ++attempt) {
        tap(row);
        picked = waitForScreen(chosen, ScreenLimit / 3);
    }
    if (!picked || !waitForStillScreen(chosen, ScreenLimit)) {
        return ::testing::AssertionFailure()
               << "the theme at " << row.x() << "," << row.y() << " does not show as chosen";
    }
    return ::testing::AssertionSuccess();
}

::testing::AssertionResult Journey::logIn(const QString& name, const QString& password)
{
    using namespace std::chrono_literals;
    const int forms = service.count(QStringLiteral("/passport/login"));
    tap(device.ownVideosTab);
    if (!waitForScreen([this](const QImage& s) { return isLoginGreen(s.pixel(device.loginButton)); }, 20s)) {
        return ::testing::AssertionFailure() << "the own videos tab offers no login";
    }
    tap(device.loginButton);
    if (!waitForScreen([](const QImage& s) { return isAccent(s.pixel(SubmitButton)); }, 30s)) {
        return ::testing::AssertionFailure() << "no login page";
    }
    tap(NameField);
    type(name);
    tap(PasswordField);
    type(password);
    tap(SubmitButton);
    if (!waitForRequests(QStringLiteral("/passport/login"), forms + 2, 30s)) { // the page, then the form
        return ::testing::AssertionFailure() << "the login form was not sent";
    }
    // The page says it worked, then gives way to the own videos tab.
    if (!waitForScreen(
            [this](const QImage& s) { return !isAccent(s.pixel(SubmitButton)) && accentNear(s, device.ownVideosTab); },
            30s)) {
        return ::testing::AssertionFailure() << "the login page stays open";
    }
    return ::testing::AssertionSuccess();
}

QJsonObject Journey::keychainLogin() const
{
    QFile file(keychainFile(dataFolder()));
    if (!file.open(QIODevice::ReadOnly)) {
        return {};
    }
    QList<QByteArray> blobs;
    collectBlobs(QJsonDocument::fromJson(file.readAll()).array(), blobs);
    for (const QByteArray& blob : blobs) {
        const QJsonObject login = QJsonDocument::fromJson(blob).object();
        if (login.contains(QStringLiteral("dovez"))) {
            return login;
        }
    }
    return {};
}

::testing::AssertionResult Journey::openSettings()
{
    const auto logOutRed = [](const QImage& s) {
        const QRgb colour = s.pixel(LogOutButton);
        return qRed(colour) > 180 && qGreen(colour) < 110 && qBlue(colour) < 110;
    };
    tap(SettingsButton);
    if (!waitForStillScreen(logOutRed, WindowLimit)) {
        return ::testing::AssertionFailure() << "no settings with a log-out button";
    }
    return ::testing::AssertionSuccess();
}

QStringList Journey::keychainSecrets() const
{
    const QJsonObject login = keychainLogin();
    QStringList secrets;
    for (const char* key : {"dovez", "ptoken", "stoken"}) {
        const QString secret = login.value(QLatin1String(key)).toString();
        if (!secret.isEmpty()) {
            secrets.append(secret);
        }
    }
    return secrets;
}

QString Journey::sessionToken() const
{
    return keychainLogin().value(QStringLiteral("dovez")).toString();
}

QStringList Journey::placesHolding(const QString& secret)
{
    // As written, and as stores of bytes write it (typed JSON keeps bytes in Base64).
    const QByteArray plain = secret.toUtf8();
    const QByteArray encoded = plain.toBase64();
    const auto holds = [&](const QByteArray& bytes) { return bytes.contains(plain) || bytes.contains(encoded); };
    QStringList places;
    if (app && app->output().contains(secret)) {
        places.append(QStringLiteral("the app's output"));
    }
    // Compared as written, not resolved: a data folder seen through another process's root is a link to "/".
    const QString keychain = QDir::cleanPath(keychainFile(dataFolder()));
    for (const QString& folder : {dataFolder(), home_.path()}) {
        QDirIterator files(folder, QDir::Files | QDir::Hidden | QDir::System, QDirIterator::Subdirectories);
        while (files.hasNext()) {
            const QString path = files.next();
            if (QDir::cleanPath(path) == keychain) {
                continue;
            }
            QFile file(path);
            if (file.open(QIODevice::ReadOnly) && holds(file.readAll())) {
                places.append(path);
            }
        }
    }
    return places;
}

} // namespace journeys
