#pragma once
/// The panels of the share menus: the iPhone grid and list that rest on the bottom edge and the iPad cards,
/// each one button or row per platform, telling their delegate which platform was tapped or that the user
/// cancelled.

#include "platform/ui/table_view.h"
#include "platform/ui/view.h"

#include <QStringList>

namespace ui {
class Button;
class PageControl;
class ScrollView;
} // namespace ui

namespace social {

class JXSocialShareMenuViewDelegate : public virtual ui::Referable {
public:
    ~JXSocialShareMenuViewDelegate() override = default;
    virtual void shareMenuDidCancel() = 0;
    virtual void selectPlatformWithShareType(const QString& key) = 0;
};

/// What every menu panel has: its platforms in display order and a delegate it does not own.
class JXSocialShareMenuPanel : public ui::View {
public:
    explicit JXSocialShareMenuPanel(QStringList supportPlatforms);

    const QStringList& supportPlatforms() const { return supportPlatforms_; }
    void setDelegate(JXSocialShareMenuViewDelegate* delegate) { delegate_ = delegate; }
    JXSocialShareMenuViewDelegate* delegate() const { return delegate_.get(); }

    /// The platform at `index` goes to the delegate; an index outside the list does nothing.
    void selectPlatformAt(int index);
    void doClose();
    /// Landscape and portrait layouts of the subviews; the panels that look alike both ways share one.
    virtual void setHorizontalFrame() = 0;
    virtual void setVerticalFrame() = 0;

protected:
    int style_;

private:
    QStringList supportPlatforms_;
    ui::Weak<JXSocialShareMenuViewDelegate> delegate_;
};

/// The iPhone grid: pages of 6 × 2 (landscape) or 4 × 3 (portrait) icon buttons above a cancel button.
class JXSocialShareMatrixMenuView final : public JXSocialShareMenuPanel {
public:
    static constexpr int kSideTag = 401;
    static constexpr int kPanelTag = 402;
    static constexpr int kFooterTag = 403;
    static constexpr int kCancelTag = 404;
    static constexpr int kGridTag = 405;
    static constexpr int kPageControlTag = 406;
    static constexpr int kFirstButtonTag = 500;

    explicit JXSocialShareMatrixMenuView(QStringList supportPlatforms);

    /// The panel's height for n platforms.
    static double heightFor(int count, bool landscape);
    void layoutSubviews() override;
    void setHorizontalFrame() override;
    void setVerticalFrame() override;
    void scrollViewDidScroll();

private:
    void layoutGrid(bool landscape);
};

/// The iPhone list: one 48-point row per platform above a footer with the cancel button.
class JXSocialShareListMenuView final : public JXSocialShareMenuPanel,
                                        public ui::TableViewDataSource,
                                        public ui::TableViewDelegate {
public:
    static constexpr int kSideTag = 401;
    static constexpr int kFooterTag = 402;
    static constexpr int kPanelTag = 403;
    static constexpr int kCancelTag = 404;
    static constexpr int kTableTag = 405;
    static constexpr double kRowHeight = 48;

    explicit JXSocialShareListMenuView(QStringList supportPlatforms);

    static double heightFor(int count) { return kRowHeight * count + 69; }
    void layoutSubviews() override;
    void setHorizontalFrame() override { setVerticalFrame(); }
    void setVerticalFrame() override;

    int numberOfRows(ui::TableView& table, int section) override;
    std::unique_ptr<ui::TableViewCell> cellForRow(ui::TableView& table, const ui::IndexPath& indexPath) override;
    double heightForRow(ui::TableView& table, const ui::IndexPath& indexPath) override;
    void didSelectRow(ui::TableView& table, const ui::IndexPath& indexPath) override;
};

/// The iPad card: a header "分享到：" above pages of 4 × 3 icon buttons, 320 points wide, no cancel button.
class JXSocialShareMatrixMenuView_iPad : public JXSocialShareMenuPanel {
public:
    static constexpr int kBodyTag = 402;
    static constexpr int kGridTag = 403;
    static constexpr int kPageControlTag = 404;
    static constexpr int kIconTag = 405;
    static constexpr int kTitleTag = 406;
    static constexpr int kLineTag = 407;
    static constexpr int kFirstButtonTag = 501;
    static constexpr double kWidth = 320;

    static double heightFor(int count);
    void setHorizontalFrame() override { layoutCard(); }
    void setVerticalFrame() override { layoutCard(); }
    void scrollViewDidScroll();

protected:
    /// A pointing card lies in a bubble that carries its colours.
    JXSocialShareMatrixMenuView_iPad(QStringList supportPlatforms, bool pointing);
    void layoutCard();

private:
    bool pointing_;
};

/// The card that rises to the middle of the screen.
class JXSocialShareMatrixMenuView_iPad_Layer final : public JXSocialShareMatrixMenuView_iPad {
public:
    explicit JXSocialShareMatrixMenuView_iPad_Layer(QStringList supportPlatforms);
    void layoutSubviews() override;
};

/// The card inside the bubble that points at a view; it lays itself out once, when made.
class JXSocialShareMatrixMenuView_iPad_Direct final : public JXSocialShareMatrixMenuView_iPad {
public:
    explicit JXSocialShareMatrixMenuView_iPad_Direct(QStringList supportPlatforms);
};

} // namespace social
