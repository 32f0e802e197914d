#include "platform/runtime/dispatch.h"
#include "platform/ui/image_view.h"
#include "platform/ui/screen.h"
#include "platform/ui/web_image_loader.h"
#include "platform/ui/window.h"
#include "support/sandbox.h"
#include "support/ui_driver.h"
#include "support/wait.h"

#include <QBuffer>
#include <QImage>
#include <QUrl>

#include <gtest/gtest.h>

namespace {

using namespace ui;

QByteArray png(QColor color, int side = 64)
{
    QImage image(side, side, QImage::Format_ARGB32);
    image.fill(color);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

/// Answers each fetch when the test says so.
class HeldFetcher final : public ImageFetcher {
public:
    platform::Connection fetch(const QUrl& url, std::function<void(platform::Result<QByteArray>)> done) override
    {
        auto link = std::make_shared<platform::detail::Link>();
        pending.push_back(
            {url, [link, done](platform::Result<QByteArray> r) { link->invoke([&] { done(std::move(r)); }); }});
        return platform::Connection(link);
    }
    void answer(std::size_t index, const QByteArray& bytes) { pending.at(index).second(bytes); }
    std::vector<std::pair<QUrl, std::function<void(platform::Result<QByteArray>)>>> pending;
};

TEST(WebImageLoader, KeepsImagesInMemoryAndOnDiskWithinTheirBounds)
{
    testsupport::UiDriver driver;
    testsupport::TemporaryFolder folder;
    auto fetcher = std::make_shared<HeldFetcher>();
    WebImageLoader& loader = WebImageLoader::shared();
    loader.setFetcher(fetcher);
    loader.setDiskFolder(folder.path());
    const QUrl url(QStringLiteral("https://127.0.0.1/a.png"));

    Image first;
    auto a = loader.load(url, {}, 32, [&](const Image& image) { first = image; });
    WAIT_UNTIL(fetcher->pending.size() == 1);
    fetcher->answer(0, png(Qt::red));
    WAIT_UNTIL(!first.isNull());
    EXPECT_LE(first.size().width, 32); // decoded no larger than shown

    Image second;
    auto b = loader.load(url, {}, 32, [&](const Image& image) { second = image; });
    WAIT_UNTIL(!second.isNull());
    EXPECT_EQ(fetcher->pending.size(), 1u); // from memory

    loader.clearMemory();
    Image third;
    auto c = loader.load(url, {}, 32, [&](const Image& image) { third = image; });
    WAIT_UNTIL(!third.isNull());
    EXPECT_EQ(fetcher->pending.size(), 1u); // from disk
    EXPECT_GT(loader.diskBytes(), 0);

    // Bounds: a memory limit below one image keeps none; the disk drops the oldest files.
    loader.setLimits(100, 1);
    loader.clearMemory();
    Image fourth;
    auto d = loader.load(QUrl(QStringLiteral("https://127.0.0.1/b.png")), {}, 32,
                         [&](const Image& image) { fourth = image; });
    WAIT_UNTIL(fetcher->pending.size() == 2);
    fetcher->answer(1, png(Qt::blue));
    WAIT_UNTIL(!fourth.isNull());
    EXPECT_EQ(loader.memoryBytes(), 0);
    EXPECT_LE(loader.diskBytes(), 1);
    loader.setLimits(WebImageLoader::DefaultMemoryLimit, WebImageLoader::DefaultDiskLimit);
}

TEST(WebImageLoader, AReusedImageViewDropsItsEarlierLoad)
{
    testsupport::UiDriver driver;
    auto fetcher = std::make_shared<HeldFetcher>();
    WebImageLoader::shared().setFetcher(fetcher);
    WebImageLoader::shared().setDiskFolder({});
    WebImageLoader::shared().clearMemory();
    auto* view = driver.window().add<ImageView>(Rect{0, 100, 64, 64});
    view->setImageUrl(QUrl(QStringLiteral("https://127.0.0.1/old.png")));
    WAIT_UNTIL(fetcher->pending.size() == 1);
    view->setImageUrl(QUrl(QStringLiteral("https://127.0.0.1/new.png")));
    WAIT_UNTIL(fetcher->pending.size() == 2);
    fetcher->answer(1, png(Qt::green));
    WAIT_UNTIL(!view->image().isNull());
    fetcher->answer(0, png(Qt::red)); // the old answer comes late
    driver.advance(std::chrono::milliseconds(100));
    EXPECT_EQ(view->image().pixels().pixelColor(0, 0), QColor(Qt::green));
}

} // namespace
