#pragma once
/// An endless, horizontally paged carousel of images that moves on by itself every 4 seconds and reports taps.

#include "platform/runtime/timer.h"
#include "platform/ui/view.h"

#include <QStringList>

#include <chrono>
#include <vector>

namespace ui {
class ImageView;
class PageControl;
class ScrollView;
} // namespace ui

class BannerView;

class BannerViewDelegate : public virtual ui::Referable {
public:
    virtual ~BannerViewDelegate() = default;
    virtual void bannerView(BannerView& banner, int clickedIndex) = 0;
};

class BannerView final : public ui::View {
public:
    static constexpr std::chrono::milliseconds SwitchDelay{4000};
    static constexpr double PageDotWidth = 18;
    static constexpr double PageControlHeight = 20;

    explicit BannerView(const ui::Rect& frame);
    ~BannerView() override;

    BannerViewDelegate* delegate() const { return delegate_.get(); }
    void setDelegate(BannerViewDelegate* delegate) { delegate_ = delegate; }

    /// Replaces the images and starts again at the first one.
    void setBannerImageUrls(const QStringList& urls);
    /// Moves on by one page, as the timer does.
    void switchBannerItem();

    ui::ScrollView* scrollView() const { return scrollView_; }
    ui::PageControl* pageControl() const { return pageControl_; }
    const std::vector<ui::ImageView*>& imageViews() const { return imageViews_; }
    /// The URLs shown, two of them doubled so that the three views never show one twice.
    const QStringList& imageUrls() const { return imageUrls_; }
    /// Index in imageUrls() of the image in the middle view.
    int offset() const { return offset_; }
    bool isSwitchPending() const { return switchTimer_.isActive(); }

private:
    void updatePageControlWith(int pages);
    void scheduleSwitch();
    void settle();
    void moveForward();
    void moveBack();
    void load(ui::ImageView& view, const QString& url);
    void tap();

    ui::Weak<BannerViewDelegate> delegate_;
    ui::ScrollView* scrollView_ = nullptr;
    ui::PageControl* pageControl_ = nullptr;
    std::vector<ui::ImageView*> imageViews_;
    QStringList imageUrls_;
    int offset_ = 0;
    platform::Timer switchTimer_;
};
