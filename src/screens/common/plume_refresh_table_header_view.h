#pragma once
/// The pull-to-refresh header above a list: pulling, release-to-refresh and loading, with an animated mascot.

#include "platform/ui/animation.h"
#include "platform/ui/color.h"
#include "platform/ui/image.h"
#include "platform/ui/view.h"
#include "platform/ui/weak.h"

#include <QString>

#include <memory>
#include <optional>

namespace ui {
class ImageView;
class Label;
class ScrollView;
} // namespace ui

class PlumeRefreshTableHeaderView;

/// The list that the header refreshes.
class PlumeRefreshTableHeaderDelegate : public virtual ui::Referable {
public:
    /// The user released past the threshold; true when a first-page load has started, and only then does the
    /// header show its loading state.
    virtual bool plumeRefreshTableHeaderDidTriggerRefresh(PlumeRefreshTableHeaderView& header) = 0;
    /// Seconds since 1970 of the last update, if known.
    virtual std::optional<double> plumeRefreshTableHeaderDataSourceLastUpdated(PlumeRefreshTableHeaderView& header)
    {
        (void)header;
        return std::nullopt;
    }
};

/// The mascot: a plate that tilts with the pull and an eye whose lid sweeps while loading.
class PlumeRefreshView final : public ui::View {
public:
    static constexpr double Side = 38;
    static constexpr double PlateAngle = -0.6283185307179586; // −36 degrees
    static inline const char* const PullingKey = "pullingAnimation";
    static inline const char* const EyelidKey = "eyelidAnimation";

    explicit PlumeRefreshView(const ui::Rect& frame);

    void startPullingAnimating();
    void startLoadingAnimating();
    void stopAnimating();
    /// With the plate's layer stopped, the time offset (0 to 0.3 s) sets its angle.
    void setPullingAnimatingTimeOffset(double seconds);

    ui::ImageView* plateView() const { return plateView_; }
    ui::ImageView* eyelidView() const { return eyelidView_; }
    ui::ImageView* logoView() const { return logoView_; }
    ui::ImageView* eyerimView() const { return eyerimView_; }
    ui::ImageView* eyeballView() const { return eyeballView_; }
    const ui::KeyframeAnimation& plateAnimation();
    const ui::BasicAnimation& eyelidAnimation();

private:
    ui::ImageView* plateView_ = nullptr;
    ui::ImageView* eyelidView_ = nullptr;
    ui::ImageView* logoView_ = nullptr;
    ui::ImageView* eyerimView_ = nullptr;
    ui::ImageView* eyeballView_ = nullptr;
    std::optional<ui::KeyframeAnimation> plateAnimation_;
    std::optional<ui::BasicAnimation> eyelidAnimation_;
};

class PlumeRefreshTableHeaderView final : public ui::View {
public:
    enum State : int { Pulling = 0, Normal = 1, Loading = 2 };
    static constexpr double PullDistance = 50;
    static constexpr double ArrowSeconds = 0.18;

    explicit PlumeRefreshTableHeaderView(const ui::Rect& frame);

    void setState(int state);
    int state() const { return state_; }
    void refreshLastUpdatedDate();
    /// Any part left out keeps its default ("#1f1f2a", "#606074", "refresh_arrow.png").
    void setBackgroundColor(std::optional<ui::Color> background = std::nullopt,
                            std::optional<ui::Color> textColor = std::nullopt,
                            std::optional<ui::Image> arrowImage = std::nullopt);

    void plumeRefreshScrollViewDidScroll(ui::ScrollView& scrollView);
    void plumeRefreshScrollViewDidEndDragging(ui::ScrollView& scrollView);
    void plumeRefreshScrollViewWillBeginDragging(ui::ScrollView& scrollView);
    void plumeRefreshScrollViewDataSourceDidFinishedLoading(ui::ScrollView& scrollView);
    void startAnimatingWithScrollView(ui::ScrollView& scrollView);

    double scrollViewInsetTop() const { return scrollViewInsetTop_; }
    void setScrollViewInsetTop(double inset) { scrollViewInsetTop_ = inset; }
    bool isLoading() const { return isLoading_; }
    void setDelegate(PlumeRefreshTableHeaderDelegate* delegate) { delegate_ = delegate; }

    ui::Label* lastUpdatedLabel() const { return lastUpdatedLabel_; }
    ui::Label* statusLabel() const { return statusLabel_; }
    ui::ImageView* arrowImage() const { return arrowImage_; }
    PlumeRefreshView* activityView() const { return activityView_; }

    /// The string-table key and number for a last update `seconds` ago.
    static std::pair<QString, long> lastUpdatedKey(double seconds);

private:
    double threshold() const { return scrollViewInsetTop_ + PullDistance; }
    void setTopInset(ui::ScrollView& scrollView, double top, double seconds);

    bool isLoading_ = false;
    ui::Label* lastUpdatedLabel_ = nullptr;
    ui::Label* statusLabel_ = nullptr;
    ui::ImageView* arrowImage_ = nullptr;
    PlumeRefreshView* activityView_ = nullptr;
    ui::Weak<PlumeRefreshTableHeaderDelegate> delegate_;
    int state_ = Normal;
    double scrollViewInsetTop_ = 0;
};
