#pragma once
/// What a screen shows in the navigation bar: title or title view, left, right and back items.

#include "platform/ui/view.h"

#include <QString>

#include <functional>
#include <memory>

namespace ui {

/// A bar item: a text with an action, or a custom view (owned by the item).
class BarButtonItem {
public:
    BarButtonItem(QString title, std::function<void()> action);
    explicit BarButtonItem(std::unique_ptr<View> customView);

    QString title() const { return title_; }
    View* customView() const { return customView_.get(); }
    bool hasAction() const { return bool(action_); }
    void trigger() const
    {
        if (action_) {
            action_();
        }
    }

private:
    QString title_;
    std::function<void()> action_;
    std::unique_ptr<View> customView_;
};

class NavigationItem {
public:
    QString title() const { return title_; }
    void setTitle(const QString& title);
    View* titleView() const { return titleView_.get(); }
    void setTitleView(std::unique_ptr<View> view);

    BarButtonItem* leftItem() const { return left_.get(); }
    void setLeftItem(std::unique_ptr<BarButtonItem> item);
    BarButtonItem* rightItem() const { return right_.get(); }
    void setRightItem(std::unique_ptr<BarButtonItem> item);
    /// Shown on the next screen's bar as its way back.
    BarButtonItem* backItem() const { return back_.get(); }
    void setBackItem(std::unique_ptr<BarButtonItem> item);
    bool hidesBackButton() const { return hidesBack_; }
    void setHidesBackButton(bool hides);

    /// Called by the bar that shows the item when anything changes.
    std::function<void()> onChange;

private:
    void changed()
    {
        if (onChange) {
            onChange();
        }
    }

    QString title_;
    std::unique_ptr<View> titleView_;
    std::unique_ptr<BarButtonItem> left_;
    std::unique_ptr<BarButtonItem> right_;
    std::unique_ptr<BarButtonItem> back_;
    bool hidesBack_ = false;
};

} // namespace ui
