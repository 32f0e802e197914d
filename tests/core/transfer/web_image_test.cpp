// Web images kept under keys of the caller's choosing, the app's User-Agent on image downloads, and the
// questions and removals by key.
#include "transfer_world.h"

#include "core/transfer/image_web_cache.h"

#include "core/util/string_helper.h"

#include "devservice/core/reply.h"
#include "devservice/core/router.h"

#include "platform/net/cookie_store.h"
#include "platform/storage/sandbox.h"
#include "platform/ui/web_image_loader.h"

#include <httplib.h>

class WebImageTest : public TransferTest {
protected:
    WebImageTest()
    {
        world.service.router().add(devservice::ServiceGroup::CloudApi, "GET", "/img/([a-z]+).jpg",
                                   [](const httplib::Request& request, httplib::Response& response) {
                                       response.set_header("Set-Cookie", "picked=1; Path=/");
                                       devservice::replyBytes(request, response, photoBytes(Qt::red).toStdString(),
                                                              "image/jpeg");
                                   });
    }

    QUrl image(const char* name) { return QUrl(world.service.url(QStringLiteral("/img/%1.jpg").arg(name))); }
    std::size_t fetches(const char* name)
    {
        return world.service.journal().count(QStringLiteral("/img/%1.jpg").arg(name).toStdString());
    }

    /// Loads to the end; whether an image came.
    bool load(const QUrl& url, const QString& key, unsigned options = ImageWebCache::RetryFailed)
    {
        std::optional<bool> loaded;
        auto connection = ImageWebCache::loadImage(url, key, ui::Image::DecodeBox{ui::Size{40, 40}, false}, options,
                                                   [&](const ui::Image& result) { loaded = !result.isNull(); });
        EXPECT_TRUE(testsupport::waitUntil([&] { return loaded.has_value(); }));
        return loaded.value_or(false);
    }

    ui::WebImageLoader& loader() { return ui::WebImageLoader::shared(); }
};

TEST_F(WebImageTest, DifferentUrlsUnderOneKeyDownloadOnceFromMemoryOrDisk)
{
    EXPECT_TRUE(load(image("a"), "cover-1"));
    EXPECT_TRUE(load(image("b"), "cover-1"));
    loader().clearMemory();
    EXPECT_TRUE(ImageWebCache::isCachedImageWithKey("cover-1")); // on disk only
    EXPECT_TRUE(load(image("c"), "cover-1"));
    EXPECT_EQ(fetches("a"), 1u);
    EXPECT_EQ(fetches("b") + fetches("c"), 0u);

    // The disk file is named by the key's digest, whatever the key holds.
    ImageWebCache::removeImageForKey("../cover");
    EXPECT_TRUE(load(image("d"), "../cover"));
    const QDir disk(platform::Sandbox::current().caches() + "/ImageCache");
    EXPECT_TRUE(disk.exists(*StringHelper::MD5("../cover")));
    EXPECT_FALSE(QFileInfo::exists(platform::Sandbox::current().caches() + "/cover"));

    ImageWebCache::removeImageForKey("cover-1");
    EXPECT_FALSE(ImageWebCache::isCachedImageWithKey("cover-1"));
    EXPECT_TRUE(load(image("b"), "cover-1"));
    EXPECT_EQ(fetches("b"), 1u);

    // A refresh fetches anew although the image is kept.
    EXPECT_TRUE(load(image("b"), "cover-1", ImageWebCache::RefreshCached));
    EXPECT_EQ(fetches("b"), 2u);
}

TEST_F(WebImageTest, WithoutAKeyTheUrlIsTheKeyAndAnEarlierFilterStays)
{
    EXPECT_TRUE(load(image("a"), QString()));
    EXPECT_TRUE(ImageWebCache::isCachedImageWithKey(image("a").toString()));
    EXPECT_FALSE(ImageWebCache::isCachedImageWithKey("other"));

    loader().setCacheKeyFilter([](const QUrl&, const QString&) { return QStringLiteral("everything"); });
    EXPECT_TRUE(load(image("b"), "mine"));
    EXPECT_TRUE(ImageWebCache::isCachedImageWithKey("everything"));
    EXPECT_FALSE(ImageWebCache::isCachedImageWithKey("mine"));
    EXPECT_TRUE(load(image("c"), "other"));
    EXPECT_EQ(fetches("c"), 0u);
}

TEST_F(WebImageTest, DownloadsCarryTheAppsUserAgentNoStoredCookieAndOnlyWebUrlsAreFetched)
{
    ImageWebCache::setUA();
    // A login cookie that some other request left for the image's host stays at home, and the image's own
    // cookie is not kept.
    auto& cookies = platform::CookieStore::shared();
    cookies.setCookie(platform::Cookie{.name = "DOVEZ", .value = "secret", .domain = image("a").host()});
    EXPECT_TRUE(load(image("a"), "k"));
    const auto entries = world.service.journal().entries("/img/a.jpg");
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_EQ(QString::fromStdString(entries[0].header("User-Agent")), HTTPFacade::getUA());
    EXPECT_FALSE(HTTPFacade::getUA().isEmpty());
    EXPECT_FALSE(entries[0].hasHeader("Cookie"));
    EXPECT_EQ(cookies.cookies().size(), 1u);

    bool called = false;
    for (const QUrl& url : {QUrl("file:///etc/hosts"), QUrl("ftp://127.0.0.1/a.jpg"), QUrl()}) {
        auto connection = ImageWebCache::loadImage(url, "x", ui::Image::DecodeBox{ui::Size{40, 40}, false}, 0,
                                                   [&](const ui::Image&) { called = true; });
        EXPECT_FALSE(connection.connected());
    }
    testsupport::processEvents();
    EXPECT_FALSE(called);
}
