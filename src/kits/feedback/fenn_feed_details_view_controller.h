#pragma once
/// One feedback thread as chat bubbles with time rows, a bar that opens the compose screen for a follow-up,
/// and a 10-second poll for new replies while the screen is shown.

#include "kits/feedback/feed_details_cells.h"
#include "kits/feedback/fenn_base_view_controller.h"
#include "kits/feedback/fenn_engine.h"
#include "platform/net/http_client.h"
#include "platform/runtime/timer.h"

#include <QImage>
#include <map>
#include <vector>

namespace feedback {

class FennFeedDetailsViewController final : public FennBaseViewController,
                                            public EngineDelegate,
                                            public ui::TableViewDataSource,
                                            public ui::TableViewDelegate {
public:
    static constexpr std::chrono::seconds PollInterval{10};
    static constexpr qint64 TimeRowGapSeconds = 600;
    static constexpr int ComposeTag = 1001;

    explicit FennFeedDetailsViewController(QString feedID);
    ~FennFeedDetailsViewController() override;

    QString feedID() const { return feedID_; }
    void refreshData();
    void requestNewReply();
    void stopTimer();
    bool isPolling() const { return timer_.isActive(); }
    void continueFeedback();
    void notifyNewFeedSend(const QString& text, const std::optional<QImage>& image);
    void downloadImgWithUrl(const QString& url, bool isFaceImg);
    void didRecieveMsg(const QVariantMap& result) override;

    static int getTimeCellHeight() { return 52; }
    static int getCellHeight(const FeedDetailsModel& model, bool nextIsTime);

    int numberOfRows(ui::TableView& table, int section) override;
    std::unique_ptr<ui::TableViewCell> cellForRow(ui::TableView& table, const ui::IndexPath& indexPath) override;
    double heightForRow(ui::TableView& table, const ui::IndexPath& indexPath) override;

    const std::vector<FeedDetailsModel>& dataArr() const { return dataArr_; }
    ui::TableView* table() const { return table_; }
    /// Downloads started since the screen was made, for diagnosis.
    int downloadCount() const { return downloads_; }

protected:
    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;
    void viewWillDisappear(bool animated) override;

private:
    void startPoll();
    /// Whether a message at `milliseconds` needs a time row before it.
    bool needsTimeRow(double milliseconds) const;
    void appendRow(FeedDetailsModel row);
    void scrollToLast();
    static FeedDetailsModel messageRow(const QVariantMap& entry);
    static FeedDetailsModel timeRow(const QString& time);
    void imageArrived(const QString& url, bool isFaceImg, const ui::Image& image);

    QString feedID_;
    std::vector<FeedDetailsModel> dataArr_;
    ui::TableView* table_ = nullptr;
    platform::Timer timer_;
    std::optional<ui::Image> faceImg_;
    std::map<QString, platform::HttpTask> fetches_; // by address; dropping one cancels it
    int downloads_ = 0;
    bool appearedOnce_ = false;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

} // namespace feedback
