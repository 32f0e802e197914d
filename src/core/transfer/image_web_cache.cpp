#include "core/transfer/image_web_cache.h"

#include "core/service/http_facade.h"

#include "platform/runtime/registry.h"
#include "platform/ui/button.h"
#include "platform/ui/image_view.h"
#include "platform/ui/web_image_loader.h"

#include <algorithm>
#include <map>
#include <mutex>

namespace {

bool isWebUrl(const QUrl& url)
{
    const QString scheme = url.scheme().toLower();
    return url.isValid() && !url.host().isEmpty() &&
           (scheme == QLatin1String("http") || scheme == QLatin1String("https"));
}

/// The loads running into views that have no slot of their own for one, each kept until the view dies or
/// gets another load.
class ViewLoads {
public:
    void keep(const ui::View& view, platform::Connection load)
    {
        std::lock_guard lock(mutex_);
        std::erase_if(loads_, [](const auto& entry) { return entry.second.token.expired(); });
        loads_[&view] = Entry{view.lifetimeToken(), std::move(load)};
    }

    void drop(const ui::View& view)
    {
        std::lock_guard lock(mutex_);
        loads_.erase(&view);
    }

private:
    struct Entry {
        std::weak_ptr<void> token;
        platform::Connection load;
    };
    std::mutex mutex_;
    std::map<const ui::View*, Entry> loads_;
};

ViewLoads& viewLoads()
{
    return platform::shared<ViewLoads>();
}

ui::Image::DecodeBox boxFor(const ui::View& view, bool cover)
{
    const ui::Size size = view.bounds().size;
    if (cover) {
        return ui::Image::DecodeBox{size, true};
    }
    const double side = std::max(size.width, size.height);
    return ui::Image::DecodeBox{ui::Size{side, side}, false};
}

} // namespace

void ImageWebCache::setUA()
{
    ui::WebImageLoader::shared().setFetcher(ui::makeDefaultImageFetcher(HTTPFacade::getUA()));
}

bool ImageWebCache::isCachedImageWithKey(const QString& key)
{
    return !key.isEmpty() && ui::WebImageLoader::shared().isCached(key);
}

void ImageWebCache::removeImageForKey(const QString& key)
{
    if (!key.isEmpty()) {
        ui::WebImageLoader::shared().removeImage(key);
    }
}

QString ImageWebCache::cacheKeyForUrl(const QUrl& url, const QString& cacheKey)
{
    return cacheKey.isEmpty() ? url.toString() : cacheKey;
}

void ImageWebCache::installCacheKeyFilter()
{
    auto& loader = ui::WebImageLoader::shared();
    if (!loader.hasCacheKeyFilter()) {
        loader.setCacheKeyFilter(&ImageWebCache::cacheKeyForUrl);
    }
}

platform::Connection ImageWebCache::loadImage(const QUrl& url, const QString& cacheKey, const ui::Image::DecodeBox& box,
                                              unsigned options, std::function<void(const ui::Image&)> done)
{
    installCacheKeyFilter();
    if (!isWebUrl(url)) {
        return {};
    }
    unsigned loaderOptions = 0;
    if (options & RefreshCached) {
        loaderOptions |= ui::WebImageLoader::RefreshCached;
    }
    return ui::WebImageLoader::shared().load(url, cacheKey, box, loaderOptions, std::move(done));
}

namespace JXWebCache {

void setImageWithURL(ui::ImageView& view, const QUrl& url, const QString& cacheKey, const ui::Image& placeholder,
                     unsigned options)
{
    if (!(options & ImageWebCache::RefreshCached)) {
        // The view's own load: it ends with the view's next image.
        viewLoads().drop(view);
        ImageWebCache::installCacheKeyFilter();
        view.setImageUrl(isWebUrl(url) ? url : QUrl(), placeholder, cacheKey);
        return;
    }
    view.setImage(placeholder);
    const ui::ContentMode mode = view.contentMode();
    const bool cover = mode == ui::ContentMode::ScaleAspectFill || mode == ui::ContentMode::ScaleToFill;
    ui::ImageView* target = &view;
    const auto token = view.lifetimeToken();
    viewLoads().keep(view, ImageWebCache::loadImage(url, cacheKey, boxFor(view, cover), options,
                                                    [target, token](const ui::Image& image) {
                                                        if (!token.expired() && !image.isNull()) {
                                                            target->setImage(image);
                                                        }
                                                    }));
}

void setImageWithURL(ui::Button& button, const QUrl& url, const QString& cacheKey, const ui::Image& placeholder)
{
    button.setImage(placeholder, ui::StateNormal);
    ui::Button* target = &button;
    const auto token = button.lifetimeToken();
    viewLoads().keep(button, ImageWebCache::loadImage(url, cacheKey, boxFor(button, false), ImageWebCache::RetryFailed,
                                                      [target, token](const ui::Image& image) {
                                                          if (!token.expired() && !image.isNull()) {
                                                              target->setImage(image, ui::StateNormal);
                                                          }
                                                      }));
}

} // namespace JXWebCache
