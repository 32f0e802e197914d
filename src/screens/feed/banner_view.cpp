#include "screens/feed/banner_view.h"

#include "core/feed/feed_url.h"

#include "platform/ui/controls.h"
#include "platform/ui/gesture_recognizer.h"
#include "platform/ui/image_view.h"
#include "platform/ui/scroll_view.h"

#include <cmath>
#include <utility>

BannerView::BannerView(const ui::Rect& frame) : ui::View(frame)
{
    setBackgroundColor(ui::Color::clear());
    const double w = frame.width();
    const double h = frame.height();

    auto scroll = std::make_unique<ui::ScrollView>(ui::Rect(0, 0, w, h));
    scroll->setBackgroundColor(ui::Color::clear());
    scroll->setPagingEnabled(true);
    scroll->setBounces(false);
    scroll->setScrollsToTop(false);
    scroll->setShowsHorizontalScrollIndicator(false);
    scroll->setShowsVerticalScrollIndicator(false);
    scroll->onWillBeginDragging = [this] { switchTimer_.cancel(); };
    scroll->onDidEndDecelerating = [this] { settle(); };
    scroll->onDidEndScrollingAnimation = [this] { settle(); };
    // A drag that comes to rest on a page without decelerating settles too, so the timer runs again.
    scroll->onDidEndDragging = [this](bool decelerate) {
        if (!decelerate) {
            settle();
        }
    };
    scroll->addGestureRecognizer(std::make_unique<ui::TapGestureRecognizer>([this](ui::GestureRecognizer&) { tap(); }));
    scrollView_ = addSubview(std::move(scroll));

    auto pages = std::make_unique<ui::PageControl>(ui::Rect(0, h - PageControlHeight, w, PageControlHeight));
    pages->setBackgroundColor(ui::Color::clear());
    pages->setEnabled(false);
    pages->setUserInteractionEnabled(false);
    pages->setHidesForSinglePage(true);
    pageControl_ = addSubview(std::move(pages));
    updatePageControlWith(0);
}

BannerView::~BannerView() = default;

void BannerView::updatePageControlWith(int pages)
{
    pageControl_->setNumberOfPages(pages);
    pageControl_->setCurrentPage(0);
    const double w = bounds().width();
    const double h = bounds().height();
    pageControl_->setFrame(
        ui::Rect(w - PageDotWidth * pages, h - PageControlHeight, PageDotWidth * pages, PageControlHeight));
}

void BannerView::load(ui::ImageView& view, const QString& url)
{
    view.setImageUrl(FeedUrl::webUrl(url), ui::Image::named(QStringLiteral("default_banner")));
}

void BannerView::setBannerImageUrls(const QStringList& urls)
{
    switchTimer_.cancel();
    imageUrls_ = urls;
    for (ui::ImageView* view : imageViews_) {
        (void)view->removeFromSuperview();
    }
    imageViews_.clear();
    offset_ = 0;
    if (urls.isEmpty()) {
        return;
    }
    updatePageControlWith(static_cast<int>(urls.size()));
    const double w = bounds().width();
    const double h = bounds().height();
    auto makeView = [&](double x) {
        auto view = std::make_unique<ui::ImageView>(ui::Rect(x, 0, w, h));
        view->setContentMode(ui::ContentMode::ScaleAspectFill);
        view->setClipsToBounds(true);
        ui::ImageView* added = scrollView_->addSubview(std::move(view));
        imageViews_.push_back(added);
        return added;
    };
    if (urls.size() == 1) {
        load(*makeView(0), urls.front());
        scrollView_->setContentSize({w, h});
        scrollView_->setContentOffset({0, 0});
        return;
    }
    // With two images the list is doubled, so the left and right views never show the middle one's copy.
    if (urls.size() == 2) {
        imageUrls_ = urls + urls;
    }
    for (double x : {0.0, w, 2 * w}) {
        makeView(x);
    }
    scrollView_->setContentSize({3 * w, h});
    scrollView_->setContentOffset({w, 0});
    const auto count = imageUrls_.size();
    load(*imageViews_[0], imageUrls_[count - 1]);
    load(*imageViews_[1], imageUrls_[0]);
    load(*imageViews_[2], imageUrls_[1]);
    scheduleSwitch();
}

void BannerView::scheduleSwitch()
{
    switchTimer_ = platform::Timer::after(SwitchDelay, [this] { switchBannerItem(); });
}

void BannerView::switchBannerItem()
{
    switchTimer_.cancel();
    const ui::Point now = scrollView_->contentOffset();
    scrollView_->setContentOffset({now.x + bounds().width(), now.y}, true);
}

void BannerView::settle()
{
    if (imageViews_.size() <= 2 || imageUrls_.size() <= 1) {
        return;
    }
    const double w = bounds().width();
    // The scroller rests on whole pages; rounding keeps a fraction of a point from missing the page.
    const long page = std::lround(scrollView_->contentOffset().x / w);
    if (page == 2) {
        moveForward();
    } else if (page == 0) {
        moveBack();
    }
    scrollView_->setContentOffset({w, 0});
    const int pages = pageControl_->numberOfPages();
    pageControl_->setCurrentPage(pages > 0 ? offset_ % pages : 0);
    scheduleSwitch();
}

void BannerView::moveForward()
{
    const int count = static_cast<int>(imageUrls_.size());
    const double w = bounds().width();
    offset_ = offset_ + 1 == count ? 0 : offset_ + 1;
    for (ui::ImageView* view : imageViews_) {
        ui::Rect frame = view->frame();
        frame.origin.x -= w;
        if (frame.origin.x < 0) {
            frame.origin.x = 2 * w;
            view->setFrame(frame);
            load(*view, imageUrls_[offset_ + 1 == count ? 0 : offset_ + 1]);
        } else {
            view->setFrame(frame);
        }
    }
    std::swap(imageViews_[0], imageViews_[2]);
    std::swap(imageViews_[0], imageViews_[1]);
}

void BannerView::moveBack()
{
    const int count = static_cast<int>(imageUrls_.size());
    const double w = bounds().width();
    offset_ = offset_ == 0 ? count - 1 : offset_ - 1;
    for (ui::ImageView* view : imageViews_) {
        ui::Rect frame = view->frame();
        frame.origin.x += w;
        if (frame.origin.x > 2 * w) {
            frame.origin.x = 0;
            view->setFrame(frame);
            const int m = offset_ == 0 ? count : offset_;
            load(*view, imageUrls_[m - 1]);
        } else {
            view->setFrame(frame);
        }
    }
    std::swap(imageViews_[0], imageViews_[2]);
    std::swap(imageViews_[1], imageViews_[2]);
}

void BannerView::tap()
{
    if (auto* delegate = delegate_.get()) {
        delegate->bannerView(*this, pageControl_->currentPage());
    }
}
