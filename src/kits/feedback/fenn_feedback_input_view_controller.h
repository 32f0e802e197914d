#pragma once
/// The compose screen: one message of 4 to 200 characters with an optional picture from the photo library,
/// kept as a draft until it is sent; a sent message leads to its conversation.

#include "kits/feedback/fenn_base_view_controller.h"
#include "kits/feedback/fenn_engine.h"
#include "kits/feedback/fenn_waiting_view_contrller.h"

#include <QImage>
#include <memory>

namespace ui {
class Button;
class Label;
class TextView;
} // namespace ui

namespace feedback {

class FeedbackSender;

class FennFeedbackInputViewController final : public FennBaseViewController,
                                              public EngineDelegate,
                                              public WaitingViewDelegate {
public:
    static constexpr int MinLength = 4;
    static constexpr int MaxLength = 200;
    static constexpr const char* DraftKey = "tempInput";
    static constexpr const char* LastSendKey = "sendlastfeedtime";
    static constexpr int PickerTag = 1001;

    FennFeedbackInputViewController();
    ~FennFeedbackInputViewController() override;

    QString feedID() const { return feedID_; }
    void setFeedID(const QString& feedID) { feedID_ = feedID; }
    /// The presenter's navigation controller, held weakly.
    void setNaviController(ui::NavigationController* controller) { naviController_ = controller; }

    void backBtnClick();
    void rightBtnClick();
    void clickAddPic();
    /// The chosen picture, upright, as the library's picker hands it over.
    void setPicture(const QImage& picture);
    void deletePicture();

    void didRecieveMsg(const QVariantMap& result) override;
    void loadTimeOutTip() override;

    /// The draft key of this screen, fixed when its view loads.
    QString draftKey() const { return draftKey_; }
    static QString draftKeyFor(const QString& feedID);
    /// The counter's text and whether it is red, for a text of `length` UTF-16 units.
    static std::pair<QString, bool> counterText(int length);

    ui::TextView* textView() const { return textView_; }
    ui::Label* placeHolderLabel() const { return placeHolderLabel_; }
    ui::Label* residueLabel() const { return residueLabel_; }
    ui::Button* rightButton() const { return rightButton_; }
    ui::Button* imgBut() const { return imgBut_; }
    QImage img() const { return img_; }
    FennWaitingViewContrller* waitingVC() const { return waitingVC_.get(); }

protected:
    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;
    void viewDidAppear(bool animated) override;

private:
    friend class FeedbackSender;
    void textChanged();
    void setSendLook(bool somethingToSend);
    void restoreDraft();
    void updateImg();
    void openGallery();
    void showAlert(const QString& title);
    void stopToast();
    void goToDetails(const QString& sentText, const QImage& sentImage, const std::optional<QString>& newID);

    QString feedID_;
    ui::Weak<ui::NavigationController> naviController_;
    bool bNewFeed_ = true;
    QString draftKey_;
    ui::TextView* textView_ = nullptr;
    ui::Label* placeHolderLabel_ = nullptr;
    ui::Label* residueLabel_ = nullptr;
    ui::Button* leftButton_ = nullptr;
    ui::Button* rightButton_ = nullptr;
    ui::Button* imgBut_ = nullptr;
    QImage img_;
    std::unique_ptr<FennWaitingViewContrller> waitingVC_;
    std::shared_ptr<FeedbackSender> sender_;
};

} // namespace feedback
