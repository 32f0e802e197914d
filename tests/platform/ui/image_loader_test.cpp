#include "platform/media/media_fixtures.h"
#include "platform/runtime/dispatch.h"
#include "platform/storage/sandbox.h"
#include "platform/ui/image_view.h"
#include "platform/ui/screen.h"
#include "platform/ui/web_image_loader.h"
#include "platform/ui/window.h"
#include "support/sandbox.h"
#include "support/ui_driver.h"
#include "support/wait.h"

#include <QBuffer>
#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QQuickWindow>
#include <QUrl>

#include <gtest/gtest.h>

namespace {

using namespace ui;

QByteArray png(QColor color, int width = 64, int height = 64)
{
    QImage image(width, height, QImage::Format_ARGB32);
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
        links.push_back(link);
        return platform::Connection(link);
    }
    void answer(std::size_t index, const QByteArray& bytes) { pending.at(index).second(bytes); }
    /// Whether the fetch is still wanted (its connection not dropped).
    bool live(std::size_t index) const { return links.at(index)->alive(); }
    std::vector<std::shared_ptr<platform::detail::Link>> links;
    std::vector<std::pair<QUrl, std::function<void(platform::Result<QByteArray>)>>> pending;
};

/// The shared loader fetching through a fresh held fetcher only, with nothing kept from earlier tests.
std::shared_ptr<HeldFetcher> fetchOnlyThroughAHeldFetcher()
{
    auto fetcher = std::make_shared<HeldFetcher>();
    WebImageLoader::shared().setFetcher(fetcher);
    WebImageLoader::shared().setDiskFolder({});
    WebImageLoader::shared().clearMemory();
    return fetcher;
}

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
    auto fetcher = fetchOnlyThroughAHeldFetcher();
    auto* view = driver.window().add<ImageView>(Rect{0, 100, 64, 64});
    view->setImageUrl(QUrl(QStringLiteral("https://127.0.0.1/old.png")));
    WAIT_UNTIL(fetcher->pending.size() == 1);
    // A second view waits on the same fetch; when it goes too, the fetch goes with it.
    auto* other = driver.window().add<ImageView>(Rect{100, 100, 64, 64});
    other->setImageUrl(QUrl(QStringLiteral("https://127.0.0.1/old.png")));
    driver.advance(std::chrono::milliseconds(100));
    EXPECT_EQ(fetcher->pending.size(), 1u);
    view->setImageUrl(QUrl(QStringLiteral("https://127.0.0.1/new.png")));
    WAIT_UNTIL(fetcher->pending.size() == 2);
    EXPECT_TRUE(fetcher->live(0));
    other->setImageUrl(QUrl(QStringLiteral("https://127.0.0.1/new.png")));
    driver.advance(std::chrono::milliseconds(100));
    EXPECT_FALSE(fetcher->live(0));
    EXPECT_EQ(fetcher->pending.size(), 2u); // joined the fetch of the first view
    fetcher->answer(1, png(Qt::green));
    WAIT_UNTIL(!other->image().isNull());
    WAIT_UNTIL(!view->image().isNull());
    fetcher->answer(0, png(Qt::red)); // the old answer comes late
    driver.advance(std::chrono::milliseconds(100));
    EXPECT_EQ(view->image().pixels().pixelColor(0, 0), QColor(Qt::green));
}

TEST(WebImageLoader, DecodesForTheViewsSizeAndContentMode)
{
    testsupport::UiDriver driver;
    auto fetcher = fetchOnlyThroughAHeldFetcher();
    const QByteArray bytes = png(Qt::blue, 800, 200);

    // A fill mode needs the shorter side to cover the view; a fit mode the longer side to fit in it.
    struct Case {
        ContentMode mode;
        double width, height;
    };
    for (const Case& c : {Case{ContentMode::ScaleAspectFill, 400, 100}, Case{ContentMode::ScaleToFill, 400, 100},
                          Case{ContentMode::ScaleAspectFit, 100, 25}}) {
        const std::size_t index = fetcher->pending.size();
        auto* view = driver.window().add<ImageView>(Rect{0, 100, 100, 100});
        view->setContentMode(c.mode);
        view->setImageUrl(QUrl(QStringLiteral("https://127.0.0.1/wide-%1.png").arg(int(c.mode))));
        WAIT_UNTIL(fetcher->pending.size() == index + 1);
        fetcher->answer(index, bytes);
        WAIT_UNTIL(!view->image().isNull());
        EXPECT_NEAR(view->image().size().width, c.width, 1) << int(c.mode);
        EXPECT_NEAR(view->image().size().height, c.height, 1) << int(c.mode);
    }
}

TEST(WebImageLoader, DecodesForTheSizeTheViewHasWhenTheImageComes)
{
    testsupport::UiDriver driver;
    auto fetcher = fetchOnlyThroughAHeldFetcher();
    const QByteArray bytes = png(Qt::blue, 800, 200);

    // A list fills a cell before it places it: a view without a size waits for one, and a reused view whose
    // size changes before the image comes asks again for its new size.
    struct Case {
        const char* name;
        Rect filledAt;
    };
    for (const Case& c : {Case{"unsized", Rect{}}, Case{"resized", Rect{0, 100, 50, 50}}}) {
        const std::size_t before = fetcher->pending.size();
        auto* view = driver.window().add<ImageView>(c.filledAt);
        view->setContentMode(ContentMode::ScaleAspectFill);
        view->setImageUrl(QUrl(QStringLiteral("https://127.0.0.1/%1.png").arg(QLatin1String(c.name))));
        driver.advance(std::chrono::milliseconds(100));
        EXPECT_EQ(fetcher->pending.size(), before + (c.filledAt.isEmpty() ? 0 : 1)) << c.name;
        view->setFrame(Rect{0, 100, 100, 100});
        // Whether the second ask joins the first fetch or starts its own is the loader's business: answer both.
        std::size_t answered = before;
        const auto answerAndLook = [&] {
            for (; answered < fetcher->pending.size(); ++answered) {
                if (fetcher->live(answered)) {
                    fetcher->answer(answered, bytes);
                }
            }
            return !view->image().isNull();
        };
        WAIT_UNTIL(answerAndLook());
        EXPECT_NEAR(view->image().size().width, 400, 1) << c.name;
        EXPECT_NEAR(view->image().size().height, 100, 1) << c.name;
    }
}

void writeFile(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes);
}

TEST(WebImageLoader, FetchesWithTheHttpClientIntoTheSandboxCacheAndKeepsOnlyImages)
{
    testsupport::UiDriver driver;
    testsupport::TemporaryFolder folder;
    auto sandbox = platform::Sandbox::open(folder.file(QStringLiteral("data")));
    ASSERT_TRUE(sandbox.ok());
    platform::Sandbox::setCurrent(sandbox.value());
    const QString served = folder.file(QStringLiteral("served"));
    QDir().mkpath(served);
    writeFile(served + QStringLiteral("/a.png"), png(Qt::red));
    writeFile(served + QStringLiteral("/page.png"), "<html>no picture</html>");
    mediatest::WebServer server(served);

    WebImageLoader loader; // made with a current sandbox: its disk cache is there
    const QString cache = sandbox.value()->caches() + QStringLiteral("/ImageCache");
    auto loadNow = [&](const QString& name) {
        std::optional<Image> got;
        auto link = loader.load(QUrl(server.url(name)), {}, 32, [&](const Image& image) { got = image; });
        EXPECT_TRUE(testsupport::waitUntil([&] { return got.has_value(); }));
        return got.value_or(Image());
    };
    auto cacheFile = [&](const QString& name) -> QString {
        const QByteArray digest = QCryptographicHash::hash(server.url(name).toUtf8(), QCryptographicHash::Md5);
        return cache + u'/' + QString::fromLatin1(digest.toHex());
    };

    const Image image = loadNow(QStringLiteral("a.png"));
    ASSERT_FALSE(image.isNull());
    EXPECT_EQ(image.pixels().pixelColor(0, 0), QColor(Qt::red));
    WAIT_UNTIL(QFile::exists(cacheFile(QStringLiteral("a.png"))));
    QFile kept(cacheFile(QStringLiteral("a.png")));
    ASSERT_TRUE(kept.open(QIODevice::ReadOnly));
    EXPECT_EQ(kept.readAll(), png(Qt::red)); // the bytes as downloaded

    // Bytes that are no image, and a missing file (404), give a null image and leave nothing on disk.
    for (const char* name : {"page.png", "missing.png"}) {
        SCOPED_TRACE(name);
        EXPECT_TRUE(loadNow(QString::fromLatin1(name)).isNull());
        driver.advance(std::chrono::milliseconds(50));
        EXPECT_FALSE(QFile::exists(cacheFile(QString::fromLatin1(name))));
    }
    platform::Sandbox::setCurrent(nullptr);
}

} // namespace

TEST(BeforeNextFrame, RunsOnceAtTheNextFrameOrTheMainQueuesNextTurnWhicheverComesFirst)
{
    testsupport::UiDriver driver;
    platform::drainMainQueue();

    // A decoded image that comes while a frame is being prepared is drawn in that frame.
    int ranAtFrame = 0;
    beforeNextFrame([&] { ++ranAtFrame; });
    // The window's step before each frame's drawing, here before the main queue has had its turn.
    Q_EMIT driver.screen().quickWindow()->afterAnimating();
    EXPECT_EQ(ranAtFrame, 1);
    platform::drainMainQueue();
    EXPECT_EQ(ranAtFrame, 1);

    int ranAtTurn = 0;
    beforeNextFrame([&] { ++ranAtTurn; });
    platform::drainMainQueue();
    EXPECT_EQ(ranAtTurn, 1);
    Q_EMIT driver.screen().quickWindow()->afterAnimating();
    EXPECT_EQ(ranAtTurn, 1);
}
