#include "platform/ui/photo_browser.h"

#include "platform/ui/controls.h"
#include "platform/ui/gesture_recognizer.h"
#include "platform/ui/image_view.h"
#include "platform/ui/screen.h"
#include "platform/ui/scroll_view.h"

#include <algorithm>

namespace ui {

PhotoBrowser::PhotoBrowser(std::vector<Photo> photos, int startIndex)
    : photos_(std::move(photos)), current_(std::clamp(startIndex, 0, std::max(0, int(photos_.size()) - 1)))
{}

void PhotoBrowser::loadView()
{
    const Rect full = Screen::main() ? Screen::main()->bounds() : Rect{0, 0, 375, 667};
    auto root = std::make_unique<View>(full);
    root->setBackgroundColor(Color::black());
    pager_ = root->add<ScrollView>(full);
    pager_->setPagingEnabled(true);
    pager_->setShowsHorizontalScrollIndicator(false);
    pager_->setContentSize({full.width() * double(photos_.size()), full.height()});
    pager_->setContentOffset({full.width() * current_, 0});
    pager_->onScroll = [this] { layoutPages(); };
    pager_->onDidEndDecelerating = [this] { pageSettled(); };
    pager_->onDidEndScrollingAnimation = [this] { pageSettled(); };
    pager_->onDidEndDragging = [this](bool decelerate) {
        if (!decelerate) {
            pageSettled();
        }
    };
    dots_ = root->add<PageControl>(Rect{0, full.height() - 37, full.width(), 37});
    dots_->setNumberOfPages(int(photos_.size()));
    dots_->setCurrentPage(current_);
    dots_->setHidesForSinglePage(true);
    dots_->setUserInteractionEnabled(false);
    setView(std::move(root));
    layoutPages();
}

ScrollView* PhotoBrowser::makePage(int index)
{
    const Size size = pager_->bounds().size;
    auto page = std::make_unique<ScrollView>(Rect{size.width * index, 0, size.width, size.height});
    page->setContentSize(size);
    page->setShowsHorizontalScrollIndicator(false);
    page->setShowsVerticalScrollIndicator(false);
    auto* photo = page->add<ImageView>(Rect{{0, 0}, size});
    photo->setContentMode(ContentMode::ScaleAspectFit);
    const Photo& source = photos_[std::size_t(index)];
    if (source.url.isValid() && !source.url.isEmpty()) {
        photo->setImageUrl(source.url, source.image, source.cacheKey);
    } else if (source.image.isNull() && source.load) {
        std::unique_ptr<View> indicator;
        if (makeLoadingIndicator) {
            indicator = makeLoadingIndicator();
        } else {
            auto spinner = std::make_unique<ActivityIndicator>(SpinnerStyle::WhiteLarge);
            spinner->startAnimating();
            indicator = std::move(spinner);
        }
        indicator->setCenter({size.width / 2, size.height / 2});
        View* shown = page->addSubview(std::move(indicator));
        loads_[index] = source.load([photo, shown](const Image& image) {
            photo->setImage(image);
            (void)shown->removeFromSuperview();
        });
    } else {
        photo->setImage(source.image);
    }
    page->viewForZooming = [photo] { return photo; };
    page->setZoomLimits(1, MaximumZoom);
    ScrollView* raw = page.get();
    // A double tap zooms in, or back out; a single tap waits until it is sure to be single.
    page->addGestureRecognizer(std::make_unique<TapGestureRecognizer>([this, raw](GestureRecognizer& g) {
        if (g.tapCount() >= 2) {
            singleTap_.cancel();
            raw->setZoomScale(raw->zoomScale() > 1 ? 1 : DoubleTapZoom, true);
            return;
        }
        singleTap_ = platform::Timer::after(SingleTapWait, [this] {
            if (onTap) {
                onTap();
            } else if (presentingViewController()) {
                dismissViewController(true);
            }
        });
    }));
    return static_cast<ScrollView*>(pager_->addSubview(std::move(page)));
}

void PhotoBrowser::layoutPages()
{
    if (!pager_ || photos_.empty()) {
        return;
    }
    const double width = pager_->bounds().width();
    const int shown =
        std::clamp(int(std::lround(pager_->contentOffset().x / std::max(1.0, width))), 0, int(photos_.size()) - 1);
    // The page shown and its neighbours live; the others go.
    for (auto it = pages_.begin(); it != pages_.end();) {
        if (std::abs(it->first - shown) > 1) {
            loads_.erase(it->first);
            (void)it->second->removeFromSuperview();
            it = pages_.erase(it);
        } else {
            ++it;
        }
    }
    for (int i = std::max(0, shown - 1); i <= std::min(int(photos_.size()) - 1, shown + 1); ++i) {
        if (!pages_.count(i)) {
            pages_[i] = makePage(i);
        }
    }
}

void PhotoBrowser::pageSettled()
{
    const double width = std::max(1.0, pager_->bounds().width());
    const int index = std::clamp(int(std::lround(pager_->contentOffset().x / width)), 0, int(photos_.size()) - 1);
    if (index == current_) {
        return;
    }
    // A page left behind returns to its natural size.
    if (auto it = pages_.find(current_); it != pages_.end()) {
        it->second->setZoomScale(1);
    }
    current_ = index;
    dots_->setCurrentPage(index);
    if (onPageChange) {
        onPageChange(index);
    }
}

void PhotoBrowser::setCurrentIndex(int index, bool animated)
{
    index = std::clamp(index, 0, std::max(0, int(photos_.size()) - 1));
    view();
    pager_->setContentOffset({pager_->bounds().width() * index, 0}, animated);
    if (!animated) {
        layoutPages();
        pageSettled();
    }
}

double PhotoBrowser::zoomScale() const
{
    auto it = pages_.find(current_);
    return it == pages_.end() ? 1 : it->second->zoomScale();
}

} // namespace ui
