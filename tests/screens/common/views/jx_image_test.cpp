#include "core/util/jx_image.h"
#include "core/util/string_helper.h"

#include "devservice/core/journal.h"
#include "devservice/core/router.h"
#include "platform/net/cookie_store.h"
#include "platform/storage/sandbox.h"
#include "platform/ui/image_view.h"
#include "support/app_world.h"
#include "support/ui_driver.h"
#include "support/wait.h"

#include <httplib.h>

#include <QBuffer>
#include <QFileInfo>
#include <QImage>

#include <gtest/gtest.h>

namespace {

QByteArray pngBytes(int width, int height)
{
    QImage image(width, height, QImage::Format_RGB32);
    image.fill(Qt::red);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

class Images : public ::testing::Test {
protected:
    void serve(const std::string& path, const QByteArray& bytes, int status = 200)
    {
        world.service.router().add(devservice::ServiceGroup::CloudApi, "GET", path,
                                   [bytes, status](const httplib::Request&, httplib::Response& response) {
                                       response.status = status;
                                       response.set_header("Set-Cookie", "picked=1; Path=/");
                                       response.set_content(bytes.toStdString(), "image/png");
                                   });
    }

    ui::Image fetch(const QString& url)
    {
        bool done = false;
        ui::Image result;
        auto connection = JXImage::getImageWithUrl(url, [&](const ui::Image& image) {
            result = image;
            done = true;
        });
        EXPECT_TRUE(testsupport::waitUntil([&] { return done; }));
        return result;
    }

    testsupport::AppWorld world;
    testsupport::UiDriver driver;
};

TEST_F(Images, ScalingFitsOnlyWhatIsTooLarge)
{
    const ui::Image image(QImage(100, 50, QImage::Format_ARGB32), 1.0);
    EXPECT_TRUE(JXImage::imageWithImage(image, {200, 200}) == image);
    EXPECT_EQ(JXImage::imageWithImage(image, {50, 50}).size(), (ui::Size{50, 25}));
    EXPECT_EQ(JXImage::imageWithImage(image, {50, 50}, 3).pixels().size(), QSize(150, 75));
    EXPECT_TRUE(JXImage::imageWithImage(ui::Image(), {50, 50}).isNull());
    EXPECT_TRUE(JXImage::imageWithImage(image, {0, 50}).isNull());
    EXPECT_TRUE(JXImage::imageByProportionallyScaleImage(image, {0, 0}, true).isNull());
    EXPECT_EQ(JXImage::imageByProportionallyScaleImage(image, {50, 50}, true).size(), (ui::Size{100, 50}));
    EXPECT_EQ(JXImage::imageByProportionallyScaleImage(image, {50, 50}, false).size(), (ui::Size{50, 25}));
    EXPECT_EQ(JXImage::imageWithImageSameAspectRatio(image, {40, 40}).size(), (ui::Size{40, 40}));
}

TEST_F(Images, SquareCropsStayInsideTheImage)
{
    struct Case {
        ui::Size size;
        ui::Rect around;
        ui::Rect square;
    };
    const Case cases[] = {
        {{300, 400}, {}, {0, 50, 300, 300}},
        {{300, 400}, {10, 390, 5, 5}, {0, 100, 300, 300}},
        {{300, 400}, {10, 100, 5, 5}, {0, 0, 300, 300}},
        {{400, 300}, {}, {50, 0, 300, 300}},
        {{400, 300}, {390, 10, 5, 5}, {100, 0, 300, 300}},
        {{400, 300}, {200, 10, 5, 5}, {50, 0, 300, 300}},
        {{300, 300}, {10, 10, 5, 5}, {0, 0, 300, 300}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(JXImage::squareRectWithCenterRect(c.size, c.around), c.square)
            << c.size.width << "x" << c.size.height << " at " << c.around.x() << "," << c.around.y();
    }
    QImage pixels(30, 40, QImage::Format_RGB32);
    pixels.fill(Qt::blue);
    for (int x = 0; x < 30; ++x) {
        pixels.setPixel(x, 39, qRgb(255, 0, 0));
    }
    const ui::Image square = JXImage::squareImageWithCenterRect(ui::Image(pixels, 1.0), {5, 39, 1, 1});
    EXPECT_EQ(square.pixels().size(), QSize(30, 30));
    EXPECT_EQ(QColor(square.pixels().pixel(3, 29)), QColor(Qt::red)) << "the bottom of the picture is kept";
}

TEST_F(Images, FaceCropsCentreWithoutADetectorAndFollowTheFacesWithOne)
{
    QImage pixels(300, 400, QImage::Format_RGB32);
    pixels.fill(Qt::gray);
    const ui::Image image(pixels, 1.0);
    EXPECT_EQ(JXImage::rectWithFaces(image), ui::Rect(150, 200, 0, 0));
    EXPECT_EQ(JXImage::faceRect(image), ui::Rect());
    EXPECT_EQ(JXImage::squareImageWithCenterFace(image).pixels().size(), QSize(300, 300));

    // Faces come in bottom-left coordinates; the crop takes them top-left.
    JXImage::setFaceDetector([](const QImage&) {
        return std::vector<QRectF>{QRectF(10, 10, 20, 20), QRectF(40, 20, 20, 20)};
    });
    EXPECT_EQ(JXImage::rectWithFaces(image), ui::Rect(10, 10, 50, 30));
    EXPECT_EQ(JXImage::faceRect(image), ui::Rect(10, 360, 50, 30));
    JXImage::setFaceDetector({});
    EXPECT_EQ(JXImage::faceRect(image), ui::Rect());
    EXPECT_EQ(JXImage::cachePath(QString()), QString()) << "an empty URL names no file";
}

TEST_F(Images, FetchesGoThroughTheCacheOnce)
{
    serve("/pic/a.png", pngBytes(8, 6));
    const QString url = world.service.url(QStringLiteral("/pic/a.png"));
    EXPECT_EQ(fetch(url).pixels().size(), QSize(8, 6));
    EXPECT_EQ(fetch(url).pixels().size(), QSize(8, 6));
    EXPECT_EQ(world.service.journal().entries("/pic/a.png").size(), 1u);
    const QString file = world.sandbox().caches() + QStringLiteral("/ImageCache/") + *StringHelper::MD5(url);
    EXPECT_TRUE(QFileInfo(file).isFile());
    EXPECT_EQ(JXImage::getDataForCache(url), pngBytes(8, 6));

    // The uncached form downloads every time and keeps nothing.
    serve("/pic/b.png", pngBytes(4, 4));
    const QUrl other(world.service.url(QStringLiteral("/pic/b.png")));
    for (int i = 0; i < 2; ++i) {
        bool done = false;
        auto connection = JXImage::getImageWithNSUrl(other, [&](const ui::Image& image) {
            EXPECT_FALSE(image.isNull());
            done = true;
        });
        WAIT_UNTIL(done);
    }
    EXPECT_EQ(world.service.journal().entries("/pic/b.png").size(), 2u);
    EXPECT_FALSE(JXImage::getDataForCache(other.toString()));
}

TEST_F(Images, FetchesNeitherSendNorKeepStoredCookies)
{
    serve("/pic/d.png", pngBytes(2, 2));
    const QUrl url(world.service.url(QStringLiteral("/pic/d.png")));
    auto& cookies = platform::CookieStore::shared();
    cookies.setCookie(platform::Cookie{.name = "DOVEZ", .value = "secret", .domain = url.host()});
    EXPECT_FALSE(fetch(url.toString()).isNull());
    bool done = false;
    auto connection = JXImage::getImageWithNSUrl(url, [&](const ui::Image&) { done = true; });
    WAIT_UNTIL(done);
    const auto entries = world.service.journal().entries("/pic/d.png");
    ASSERT_EQ(entries.size(), 2u);
    for (const auto& entry : entries) {
        EXPECT_FALSE(entry.hasHeader("Cookie"));
    }
    EXPECT_EQ(cookies.cookies().size(), 1u) << "the image's own cookie is not kept";
}

TEST_F(Images, FailedFetchesLeaveNoCacheFile)
{
    serve("/pic/missing.png", QByteArray("<html>not found</html>"), 404);
    serve("/pic/text.png", QByteArray("plain words"));
    for (const QString& url :
         {world.service.url(QStringLiteral("/pic/missing.png")), world.service.url(QStringLiteral("/pic/text.png")),
          QStringLiteral("http://127.0.0.1:9/unreachable.png")}) {
        EXPECT_TRUE(fetch(url).isNull()) << url.toStdString();
        EXPECT_FALSE(JXImage::getDataForCache(url)) << url.toStdString();
    }
}

TEST_F(Images, AKeptFileThatIsNoImageIsFetchedAgain)
{
    serve("/pic/stale.png", pngBytes(5, 3));
    const QString url = world.service.url(QStringLiteral("/pic/stale.png"));
    JXImage::setDataForCache(QByteArray("<html>portal</html>"), url);
    EXPECT_EQ(fetch(url).pixels().size(), QSize(5, 3));
    EXPECT_EQ(JXImage::getDataForCache(url), pngBytes(5, 3));
    EXPECT_EQ(world.service.journal().entries("/pic/stale.png").size(), 1u);
}

TEST_F(Images, AViewGetsItsImageAndAGoneViewNothing)
{
    serve("/pic/c.png", pngBytes(5, 5));
    auto view = std::make_unique<ui::ImageView>();
    JXImage::getImageWithUrl(world.service.url(QStringLiteral("/pic/c.png")), view.get());
    WAIT_UNTIL(!view->image().isNull());

    auto gone = std::make_unique<ui::ImageView>();
    JXImage::getImageWithUrl(world.service.url(QStringLiteral("/pic/c.png")), gone.get());
    gone.reset();
    bool last = false;
    auto connection = JXImage::getImageWithUrl(world.service.url(QStringLiteral("/pic/c.png")),
                                               [&](const ui::Image&) { last = true; });
    WAIT_UNTIL(last);

    EXPECT_FALSE(JXImage::getImage(QStringLiteral("back_icon.png")).isNull());
    EXPECT_FALSE(JXImage::getImageOnce(QStringLiteral("back_icon.png")).isNull());
    EXPECT_TRUE(JXImage::getImageOnce(QStringLiteral("../strings/zh-Hans/common.json")).isNull());
    EXPECT_TRUE(JXImage::getNavImage(QStringLiteral("back_icon")).isResizable());
}

} // namespace
