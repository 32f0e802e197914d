#pragma once
/// The user's feedback threads: first message, latest message, how long ago and a dot for unread replies;
/// a tap opens the conversation, a swipe deletes the thread on the service.

#include "kits/feedback/fenn_base_view_controller.h"
#include "kits/feedback/fenn_engine.h"
#include "kits/feedback/fenn_waiting_view_contrller.h"
#include "platform/ui/table_view.h"

#include <QDateTime>
#include <QVariantList>

namespace ui {
class ImageView;
class Label;
} // namespace ui

namespace feedback {

/// One thread of the list reply.
struct FeedbackItem {
    QString content;
    QString feedID;
    QString lastMsg;
    bool bNewMsg = false;
    bool bReplied = false;
    QString time;

    static FeedbackItem fromEntry(const QVariantMap& entry);
};

class FeedbackCell final : public ui::TableViewCell {
public:
    static constexpr double Height = 80;
    FeedbackCell();
    void initUIWithModel(const FeedbackItem& item, double width);
    ui::ImageView* redView() const { return redView_; }
    ui::Label* contentLabel() const { return content_; }
    ui::Label* timeLabel() const { return time_; }

private:
    ui::ImageView* redView_ = nullptr;
    ui::Label* content_ = nullptr;
    ui::Label* time_ = nullptr;
};

class FennFeedbackListViewController final : public FennBaseViewController,
                                             public EngineDelegate,
                                             public WaitingViewDelegate,
                                             public ui::TableViewDataSource,
                                             public ui::TableViewDelegate {
public:
    FennFeedbackListViewController();
    ~FennFeedbackListViewController() override;

    bool bSrollToNew() const { return bSrollToNew_; }
    void setBSrollToNew(bool on) { bSrollToNew_ = on; }

    void refreshData();
    void goToFeedbackDetails(const QString& feedID);
    void deleteThread(int row);
    void didRecieveMsg(const QVariantMap& result) override;
    void loadTimeOutTip() override;

    /// The time label's text for a thread changed at `moment`, seen at `now`.
    static QString relativeTime(const QVariant& timeMilliseconds, const QDateTime& now);

    int numberOfRows(ui::TableView& table, int section) override;
    std::unique_ptr<ui::TableViewCell> cellForRow(ui::TableView& table, const ui::IndexPath& indexPath) override;
    bool canEditRow(ui::TableView& table, const ui::IndexPath& indexPath) override;
    void commitDelete(ui::TableView& table, const ui::IndexPath& indexPath) override;
    double heightForRow(ui::TableView& table, const ui::IndexPath& indexPath) override;
    void didSelectRow(ui::TableView& table, const ui::IndexPath& indexPath) override;

    ui::TableView* table() const { return table_; }
    ui::Label* emptyLab() const { return emptyLab_; }
    const QVariantList& dataArr() const { return dataArr_; }
    FennWaitingViewContrller* waitingVC() const { return waitingVC_.get(); }

protected:
    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;
    void viewDidDisappear(bool animated) override;

private:
    void stopToast();
    void showAlert(const QString& title);

    QVariantList dataArr_;
    ui::TableView* table_ = nullptr;
    std::unique_ptr<ui::TableView> parkedTable_;
    ui::Label* emptyLab_ = nullptr;
    std::unique_ptr<ui::View> parkedEmpty_;
    std::unique_ptr<FennWaitingViewContrller> waitingVC_;
    bool bSrollToNew_ = false;
};

} // namespace feedback
