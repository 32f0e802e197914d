#include "settings_fixture.h"

#include "screens/settings/avatar_cropper_view_controller.h"
#include "screens/settings/jx_avatar_edit_util.h"

#include "platform/ui/image_view.h"
#include "platform/ui/navigation_controller.h"
#include "support/wait.h"

#include <QImageWriter>
#include <QPainter>

using Cropper = AvatarCropperViewController;

namespace {

bool near(const ui::Rect& a, const ui::Rect& b)
{
    auto close = [](double x, double y) { return std::abs(x - y) < 0.01; };
    return close(a.x(), b.x()) && close(a.y(), b.y()) && close(a.width(), b.width()) && close(a.height(), b.height());
}

struct Received final : AvatarCropperDelegate {
    std::optional<QImage> image;
    int cancelled = 0;
    void imageCropperDidFinished(AvatarCropperViewController&, const QImage& cut) override { image = cut; }
    void imageCropperDidCancel(AvatarCropperViewController&) override { ++cancelled; }
};

class AvatarCrop : public SettingsTest {
protected:
    /// A photo of 3264 × 2448 stored pixels, its left third red; with `rotated` its tag says "turn right".
    QString photo(bool rotated)
    {
        QImage pixels(3264, 2448, QImage::Format_RGB32);
        pixels.fill(Qt::green);
        QPainter(&pixels).fillRect(0, 0, 1088, 2448, Qt::red);
        const QString path = data.path() + (rotated ? QStringLiteral("/turned.jpg") : QStringLiteral("/plain.jpg"));
        QImageWriter writer(path, "jpeg");
        if (rotated) {
            writer.setTransformation(QImageIOHandler::TransformationRotate90);
        }
        EXPECT_TRUE(writer.write(pixels));
        return path;
    }

    /// The crop screen as the avatar flow makes it, on this phone's width.
    Cropper& open(const QString& path, ui::Size shown)
    {
        auto cropper = std::make_unique<Cropper>(ui::Image::filled(shown, ui::Color::black()), path,
                                                 ui::Rect{0, JXAvatarEditUtil::CropTop, 375, 375},
                                                 JXAvatarEditUtil::CropScaleRatio);
        cropper->setDelegate(&received);
        show(std::move(cropper));
        return static_cast<Cropper&>(*navigation->rootViewController());
    }

    Received received;
};

} // namespace

TEST_F(AvatarCrop, TheFramesFollowThePhotosShape)
{
    const ui::Rect crop{0, 100, 320, 320};
    const ui::Rect tall = Cropper::fittedFrame(crop, {2448, 3264});
    EXPECT_TRUE(near(tall, {0, 100 - (426.6667 - 320) / 2, 320, 426.6667}));
    const ui::Rect wide = Cropper::fittedFrame(crop, {3264, 2448});
    EXPECT_TRUE(near(wide, {0, 140, 320, 240}));

    const ui::Rect large{0, 0, 3 * tall.width(), 3 * tall.height()};
    EXPECT_TRUE(
        near(Cropper::handleScaleOverflow({50, 50, 100, 133}, tall, large), {-60, 116.5 - 213.3333, 320, 426.6667}))
        << "smaller than the start springs back around its centre";
    EXPECT_TRUE(near(Cropper::handleScaleOverflow({0, 0, 2000, 2666}, tall, large), {520, 693.0, 960, 1280}));

    // A tall photo dragged away is moved back to cover the square; a wide one keeps to its vertical centre.
    EXPECT_TRUE(near(Cropper::handleBorderOverflow({30, 120, 320, 426.6667}, crop, false), {0, 100, 320, 426.6667}));
    EXPECT_TRUE(near(Cropper::handleBorderOverflow({-40, -300, 320, 426.6667}, crop, false),
                     {0, 420 - 426.6667, 320, 426.6667}));
    EXPECT_TRUE(near(Cropper::handleBorderOverflow({10, 30, 320, 240}, crop, true), {0, 140, 320, 240}));

    // The wide photo's cut is a square of its full height, centred; no rectangle leaves the pixels.
    EXPECT_EQ(Cropper::subImageRect(wide, crop, {3264, 2448}), QRect(408, 0, 2448, 2448));
    EXPECT_EQ(Cropper::subImageRect({-900, -900, 960, 1280}, crop, {2448, 3264}).intersected(QRect(0, 0, 2448, 3264)),
              Cropper::subImageRect({-900, -900, 960, 1280}, crop, {2448, 3264}));
}

TEST_F(AvatarCrop, AnUntouchedLandscapePhotoGivesItsFullHeightSquare)
{
    auto& cropper = open(photo(false), {375, 281.25});
    cropper.confirm(); // before the upright pixels are read: the cut waits for them
    WAIT_UNTIL(received.image.has_value());
    EXPECT_EQ(received.image->size(), QSize(2448, 2448));
    const QImage uploaded = QImage::fromData(JXAvatarEditUtil::encode(*received.image), "JPEG");
    EXPECT_EQ(uploaded.size(), QSize(2448, 2448));
}

TEST_F(AvatarCrop, ATurnedPhotoIsCutUpright)
{
    auto& cropper = open(photo(true), {375, 500});
    WAIT_UNTIL(!cropper.originalImage().isNull());
    EXPECT_EQ(cropper.originalImage().size(), QSize(2448, 3264));
    cropper.confirm();
    ASSERT_TRUE(received.image.has_value());
    EXPECT_EQ(received.image->size(), QSize(2448, 2448));
    // The red third of the stored pixels is the top of the upright photo.
    EXPECT_GT(qRed(received.image->pixel(1224, 5)), 200);
    EXPECT_GT(qGreen(received.image->pixel(1224, 2440)), 200);

    cropper.cancel();
    EXPECT_EQ(received.cancelled, 1);
}
