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

/// Albums as sub-folders of a folder, as the desktop keeps them.
class FolderPhotos final : public PhotoSource {
public:
    explicit FolderPhotos(QString root) : root_(std::move(root)) {}
    QStringList albums() const override { return QDir(root_).entryList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name); }
    QStringList photos(const QString& album) const override
    {
        QStringList paths;
        for (const QFileInfo& f : QDir(root_ + u'/' + album).entryInfoList(QDir::Files, QDir::Name)) {
            paths << f.absoluteFilePath();
        }
        return paths;
    }

private:
    QString root_;
};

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
    auto source = std::make_shared<FolderPhotos>(folder.path());
    EXPECT_FALSE(ImagePickerController::isSourceAvailable(*source, PickerSource::Camera));
    ViewController home;
    driver.window().setRootViewController(&home);
    auto picker = std::make_unique<ImagePickerController>(source);
    QString picked;
    Size pickedSize;
    picker->onPick = [&](const Image& photo, const QString& path) {
        picked = path;
        pickedSize = photo.size();
    };
    home.presentViewController(std::move(picker), false);
    driver.advance(std::chrono::milliseconds(100));
    driver.tap(driver.findByText(QStringLiteral("Holiday")));
    driver.advance(std::chrono::milliseconds(500));
    WAIT_UNTIL(driver.findByText(QStringLiteral("photo3.jpg")) != nullptr);
    driver.advance(std::chrono::milliseconds(200));
    driver.screenshot(QStringLiteral("picker"));
    driver.tap(driver.findByText(QStringLiteral("photo3.jpg")));
    WAIT_UNTIL(!picked.isEmpty());
    EXPECT_TRUE(picked.endsWith(QStringLiteral("Holiday/photo3.jpg")));
    EXPECT_EQ(pickedSize.width * driver.screen().scale(), 400);
}

} // namespace
