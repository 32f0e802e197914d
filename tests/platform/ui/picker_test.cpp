#include "platform/device/photo_library.h"
#include "platform/ui/image_picker.h"
#include "platform/ui/screen.h"
#include "platform/ui/window.h"
#include "support/sandbox.h"
#include "support/ui_driver.h"
#include "support/wait.h"

#include <QDir>
#include <QImage>

#include <gtest/gtest.h>

namespace {

using namespace ui;

TEST(ImagePicker, ShowsAlbumsThenPhotosAndHandsBackThePickedOne)
{
    testsupport::UiDriver driver;
    testsupport::TemporaryFolder folder;
    for (const char* album : {"Holiday", "Family"}) {
        QDir(folder.path()).mkpath(QString::fromLatin1(album));
        for (int i = 0; i < 6; ++i) {
            QImage photo(400, 300, QImage::Format_RGB32);
            photo.fill(QColor::fromHsv(i * 50, 120, 230));
            photo.save(folder.file(QStringLiteral("%1/photo%2.jpg").arg(QLatin1String(album)).arg(i)));
        }
    }
    auto library = std::make_shared<platform::PhotoLibrary>(folder.path());
    EXPECT_TRUE(ImagePickerController::isSourceAvailable(PickerSource::PhotoLibrary));
    EXPECT_FALSE(ImagePickerController::isSourceAvailable(PickerSource::Camera));
    ViewController home;
    driver.window().setRootViewController(&home);
    auto picker = std::make_unique<ImagePickerController>(library);
    QString picked;
    Size pickedSize;
    picker->onPick = [&](const Image& photo, const QString& path) {
        picked = path;
        pickedSize = photo.size();
    };
    home.presentViewController(std::move(picker), false);
    WAIT_UNTIL(driver.findByText(QStringLiteral("Holiday")) != nullptr);
    driver.tap(driver.findByText(QStringLiteral("Holiday")));
    driver.advance(std::chrono::milliseconds(500));
    WAIT_UNTIL(driver.findByText(QStringLiteral("photo3.jpg")) != nullptr);
    driver.advance(std::chrono::milliseconds(200));
    driver.screenshot(QStringLiteral("picker"));
    driver.tap(driver.findByText(QStringLiteral("photo3.jpg")));
    WAIT_UNTIL(!picked.isEmpty());
    EXPECT_TRUE(picked.endsWith(QStringLiteral("Holiday/photo3.jpg")));
    // Upright, and scaled down to the screen only where it is larger.
    EXPECT_EQ(pickedSize.width * driver.screen().scale(), std::min(400.0, 375 * driver.screen().scale()));
}

TEST(ImagePicker, ARefusedLibraryOrAMissingCameraSaysSoInsteadOfShowingAlbums)
{
    testsupport::UiDriver driver;
    testsupport::TemporaryFolder folder;
    QDir(folder.path()).mkpath(QStringLiteral("Holiday"));
    QImage photo(40, 30, QImage::Format_RGB32);
    photo.fill(Qt::green);
    photo.save(folder.file(QStringLiteral("Holiday/a.jpg")));
    auto library = std::make_shared<platform::PhotoLibrary>(folder.path());
    ViewController home;
    driver.window().setRootViewController(&home);

    const struct {
        platform::PhotoAuthorization authorization;
        PickerSource source;
        const char* note;
    } cases[] = {
        {platform::PhotoAuthorization::Denied, PickerSource::PhotoLibrary, "请在设置中允许访问照片"},
        {platform::PhotoAuthorization::Restricted, PickerSource::PhotoLibrary, "此设备不允许访问照片"},
        {platform::PhotoAuthorization::Authorized, PickerSource::Camera, "此设备没有相机"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.note);
        library->setAuthorization(c.authorization);
        bool cancelled = false;
        auto picker = std::make_unique<ImagePickerController>(library, c.source);
        picker->onCancel = [&] { cancelled = true; };
        home.presentViewController(std::move(picker), false);
        WAIT_UNTIL(driver.findByText(QString::fromUtf8(c.note)) != nullptr);
        EXPECT_EQ(driver.findByText(QStringLiteral("Holiday")), nullptr);
        driver.key(Qt::Key_Escape);
        EXPECT_TRUE(cancelled);
        home.dismissViewController(false);
        driver.settle();
    }
}

} // namespace
