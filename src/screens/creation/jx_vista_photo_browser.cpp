#include "screens/creation/jx_vista_photo_browser.h"

#include "core/creation/creation_notifications.h"
#include "core/creation/image_picked_model.h"
#include "core/transfer/cache_manager.h"
#include "screens/common/view_additions.h"

#include "platform/runtime/dispatch.h"
#include "platform/runtime/notification_center.h"
#include "platform/ui/button.h"
#include "platform/ui/controls.h"
#include "platform/ui/gesture_recognizer.h"
#include "platform/ui/navigation_controller.h"
#include "platform/ui/screen.h"

#include <QSize>

namespace {

constexpr double IndicatorSide = 40;

/// The full-screen size in pixels that phone photos are decoded to.
QSize fullScreenPixels()
{
    const ui::Rect screen = ui::Screen::main() ? ui::Screen::main()->bounds() : ui::Rect(0, 0, 375, 667);
    const double scale = ui::displayScale();
    return {int(screen.width() * scale), int(screen.height() * scale)};
}

/// A cloud photo's full-screen image; the cache store may answer off the main thread, and an answer for a page
/// that is gone is dropped with its connection.
platform::Connection loadCloudImage(const std::shared_ptr<CacheFileMetaModel>& meta,
                                    std::function<void(const ui::Image&)> done)
{
    auto link = std::make_shared<platform::detail::Link>();
    CacheManager::sharedCacheManager().getFileFullScreenWithFileMeta(meta, [link, done](const ui::Image& image) {
        platform::mainQueue().async([link, done, image] { link->invoke([&] { done(image); }); });
    });
    return platform::Connection(link);
}

} // namespace

VistaPhotoIndicator::VistaPhotoIndicator(const ui::Rect& frame) : View(frame)
{
    setUserInteractionEnabled(false);
    auto spinner = std::make_unique<ui::ActivityIndicator>(ui::SpinnerStyle::WhiteLarge);
    spinner->setHidesWhenStopped(true);
    spinner->setFrame({0, 0, IndicatorSide, IndicatorSide});
    activityIndicator_ = addSubview(std::move(spinner));
    showIndicator();
}

void VistaPhotoIndicator::showIndicator()
{
    setHidden(false);
    activityIndicator_->setHidden(false);
    activityIndicator_->startAnimating();
}

void VistaPhotoIndicator::hidenIndicator()
{
    setHidden(true);
    activityIndicator_->setHidden(true);
    activityIndicator_->stopAnimating();
}

JXVistaPhotoBrowser::JXVistaPhotoBrowser(Pages photos, int currentIndex, ConfigureBlock configureBlock)
    : PhotoBrowser(browserPhotos(photos, this), currentIndex), pages_(std::move(photos)),
      configureBlock_(std::move(configureBlock))
{
    makeLoadingIndicator = [] { return std::make_unique<VistaPhotoIndicator>(); };
    onPageChange = [this](int index) {
        cancelFarLoads(index);
        configureCurrent();
    };
    onTap = [] {}; // the pick button and the back item close the browser, not a tap
}

std::vector<ui::PhotoBrowser::Photo> JXVistaPhotoBrowser::browserPhotos(const Pages& pages, JXVistaPhotoBrowser* self)
{
    std::vector<Photo> photos;
    photos.reserve(pages.size());
    for (std::size_t index = 0; index < pages.size(); ++index) {
        const auto& page = pages[index];
        Photo photo;
        if (auto asset = page ? page->gridAsset() : nullptr) {
            photo.load = [asset](std::function<void(const ui::Image&)> done) {
                if (!asset->asset()) {
                    done({}); // never found in the library: the page stays empty
                    return platform::Connection();
                }
                return asset->fullScreenImage(fullScreenPixels(), std::move(done));
            };
        } else if (auto meta = page ? page->cloudFile() : nullptr) {
            photo.load = [self, meta, index](std::function<void(const ui::Image&)> done) {
                self->cloudLoads_[int(index)] = meta;
                return loadCloudImage(meta, [self, index, done](const ui::Image& image) {
                    self->cloudLoads_.erase(int(index));
                    done(image);
                });
            };
        }
        photos.push_back(std::move(photo));
    }
    return photos;
}

void JXVistaPhotoBrowser::loadView()
{
    PhotoBrowser::loadView();
    auto button = buttonWithImage(ui::Image::named(QStringLiteral("Overlay")));
    button->addAction(
        ui::ControlEvent::TouchUpInside, [this](ui::Control&) { buttonAction(); }, this);
    pickButton_ = button.get();
    navigationItem().setRightItem(std::make_unique<ui::BarButtonItem>(std::move(button)));
    configureCurrent();
}

void JXVistaPhotoBrowser::viewWillAppear(bool animated)
{
    PhotoBrowser::viewWillAppear(animated);
    if (auto* navigation = navigationController()) {
        if (auto* swipe = navigation->interactivePopGestureRecognizer()) {
            swipe->setEnabled(false);
        }
    }
}

void JXVistaPhotoBrowser::viewWillDisappear(bool animated)
{
    PhotoBrowser::viewWillDisappear(animated);
    if (auto* navigation = navigationController()) {
        if (auto* swipe = navigation->interactivePopGestureRecognizer()) {
            swipe->setEnabled(true);
        }
    }
}

std::shared_ptr<ImagePickedModel> JXVistaPhotoBrowser::currentPhoto() const
{
    const int index = currentIndex();
    return index >= 0 && index < int(pages_.size()) ? pages_[std::size_t(index)] : nullptr;
}

void JXVistaPhotoBrowser::setImagePicked(bool picked)
{
    picked_ = picked;
    if (pickButton_) {
        pickButton_->setImage(ui::Image::named(picked ? QStringLiteral("Overlay") : QStringLiteral("Overlay_Empty")));
    }
}

JXVistaPhotoBrowser::~JXVistaPhotoBrowser()
{
    cancelFarLoads(-2);
}

void JXVistaPhotoBrowser::cancelFarLoads(int shown)
{
    // Only the pages beside the one shown live; the cloud images the others still wait for are not needed.
    for (auto it = cloudLoads_.begin(); it != cloudLoads_.end();) {
        if (shown < 0 || std::abs(it->first - shown) > 1) {
            CacheManager::sharedCacheManager().cancelFullScreenRequest(*it->second);
            it = cloudLoads_.erase(it);
        } else {
            ++it;
        }
    }
}

void JXVistaPhotoBrowser::configureCurrent()
{
    if (auto photo = currentPhoto(); photo && configureBlock_) {
        configureBlock_(*this, *photo);
    }
}

void JXVistaPhotoBrowser::buttonAction()
{
    const auto photo = currentPhoto();
    platform::NotificationCenter::defaultCenter().post(QString::fromLatin1(ZQImagePickedNotification),
                                                       QVariant::fromValue(photo));
    configureCurrent(); // the observers have decided; a refused pick leaves the mark empty
}
