#pragma once
/// The view in which the user edits a share before it goes to one or several open platforms: the text with a
/// counter of what is left, the picture (which may be left out), an optional place and one switch per platform.
/// Sending, cancelling and authorising are asked of its delegate.

#include "kits/social/share/jx_social_share_content.h"

#include "platform/runtime/connection.h"
#include "platform/runtime/timer.h"
#include "platform/ui/table_view.h"

#include <QStringList>

#include <memory>
#include <optional>

namespace ui {
class Button;
class TextView;
} // namespace ui

namespace social {

class JXSocialWaitingHUD;

class JXSocialShareEditViewDelegate : public virtual ui::Referable {
public:
    ~JXSocialShareEditViewDelegate() override = default;
    virtual void editViewDidCancel() {}
    virtual void editViewDidShareWithDescription(const QString& description, bool takeImage, bool takeLocation,
                                                 const QStringList& forPlatfroms)
    {
        (void)description, (void)takeImage, (void)takeLocation, (void)forPlatfroms;
    }
    virtual void editViewOpenAuthWithPlatform(const QString& platform) { (void)platform; }
};

class JXSocialShareEditView final : public ui::View, public ui::TableViewDataSource, public ui::TableViewDelegate {
public:
    static constexpr int kHeaderTag = 400;
    static constexpr int kSplitLineTag = 401;
    static constexpr int kTextTag = 402;
    static constexpr int kCancelTag = 403;
    static constexpr int kShareTag = 404;
    static constexpr int kMarkTag = 406;
    static constexpr int kTextBoxTag = 407;
    static constexpr int kPreviewTag = 408;
    static constexpr int kCounterTag = 409;
    static constexpr int kPlaceTag = 410;
    static constexpr int kTableTag = 415;
    static constexpr int kPictureToggleTag = 416;
    static constexpr int kContainerTag = 417;
    static constexpr int kTitleTag = 419;
    static constexpr int kShareTipTag = 420;
    static constexpr int kPictureFrameTag = 421;

    explicit JXSocialShareEditView(const JXSocialShareContentPtr& content);
    ~JXSocialShareEditView() override;

    void setDelegate(JXSocialShareEditViewDelegate* delegate) { delegate_ = delegate; }
    /// The first selection: the given platform, or with none every platform that holds a valid token.
    void firstLoadPlatform(const std::optional<QString>& platform);
    /// A platform authorised from its switch is selected.
    void updateStatusForAddPlatform(const QString& platform);

    /// The counter's limit for a selection.
    static int limitFor(const QStringList& selection);

    // The user's actions, as the buttons and switches run them.
    void doShare();
    void doClose();
    void doCancelImage();
    void switchChanged(int row, bool on);
    void closeLocationInfo();
    void doUpdateLocationInfo(const QString& name);

    bool showImage() const { return showImage_; }
    bool hasImage() const { return hasImage_; }
    int locationInfoStatus() const { return locationInfoStatus_; }
    const QStringList& selectedPlatforms() const { return selectedPlatforms_; }
    const QStringList& supportPlatforms() const { return supportPlatforms_; }
    bool isShareing() const { return isShareing_; }
    bool isAuthing() const { return isAuthing_; }
    void setIsAuthing(bool on) { isAuthing_ = on; }
    const QString& geoInfo() const { return geoInfo_; }
    ui::TextView* textView() const { return textView_; }
    /// The text-only notice now shown over the view, empty when none.
    QString noticeText() const;

    void layoutSubviews() override;
    void setHorizontalFrame();
    void setVerticalFrame();

    int numberOfRows(ui::TableView& table, int section) override;
    std::unique_ptr<ui::TableViewCell> cellForRow(ui::TableView& table, const ui::IndexPath& indexPath) override;
    double heightForRow(ui::TableView& table, const ui::IndexPath& indexPath) override;

private:
    void buildHeader();
    void buildTextBox();
    void loadPreview();
    void startLocation();
    void updateCharCount();
    void updateShareTip();
    void showInputLimitTip();
    void hidePopTips();
    void showNotice(const QString& text);
    void reloadRow(const QString& platform);
    void layoutAll(bool landscape);
    void placeCounter();
    void placeLocationButton();
    bool isPlatformAuthorised(const QString& platform) const;
    bool compact() const; // an iPhone held sideways

    JXSocialShareContentPtr content_;
    ui::Weak<JXSocialShareEditViewDelegate> delegate_;
    bool pad_;
    bool showImage_ = false;
    bool hasImage_ = false;
    int locationInfoStatus_ = 0;
    QStringList selectedPlatforms_;
    QStringList supportPlatforms_;
    bool isShareing_ = false;
    bool isAuthing_ = false;
    QString geoInfo_;
    ui::TextView* textView_ = nullptr;
    ui::TableView* table_ = nullptr;
    ui::View* tableBackground_ = nullptr;
    std::unique_ptr<JXSocialWaitingHUD> notice_;
    platform::Timer noticeTimer_;
    platform::Timer tipTimer_;
    platform::Connection orientation_;
};

} // namespace social
