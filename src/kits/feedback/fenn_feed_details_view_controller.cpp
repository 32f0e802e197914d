#include "kits/feedback/fenn_feed_details_view_controller.h"

#include "kits/feedback/fenn_feedback_input_view_controller.h"
#include "kits/feedback/fenn_utils.h"
#include "kits/feedback/user_app_info_manager.h"
#include "platform/net/http_client.h"
#include "platform/runtime/clock.h"
#include "platform/runtime/dispatch.h"
#include "platform/ui/control.h"
#include "platform/ui/image_view.h"
#include "platform/ui/label.h"

#include <QUrl>
#include <cmath>

namespace feedback {

namespace {

constexpr double BottomBarHeight = 49;
constexpr double RowGap = 18;
constexpr double AvatarDecodeSide = 80;
// A message picture is measured with one pixel as one point (a 60 x 30 picture shows at 60 x 30); larger ones
// are decoded no larger than twice the 84-point box, which keeps them sharp on a double-density screen.
constexpr double PictureDecodeSide = 2 * ContentCell::ImageBox;

bool isWebAddress(const QString& text)
{
    const QUrl url(text);
    const QString scheme = url.scheme().toLower();
    return url.isValid() && !url.host().isEmpty() &&
           (scheme == QLatin1String("http") || scheme == QLatin1String("https"));
}

QString nowMilliseconds()
{
    return QString::asprintf("%f", platform::secondsSince1970() * 1000.0);
}

} // namespace

FennFeedDetailsViewController::FennFeedDetailsViewController(QString feedID) : feedID_(std::move(feedID)) {}

FennFeedDetailsViewController::~FennFeedDetailsViewController() = default;

void FennFeedDetailsViewController::viewDidLoad()
{
    const UserApplicationModel& model = appModel();
    view()->setBackgroundColor(model.rootBgColor.value_or(ui::Color::white()));
    installTitleLabel(QStringLiteral("反馈详情"));
    installBackButton([this] {
        stopTimer();
        if (ui::NavigationController* navigation = navigationController()) {
            navigation->popViewController(true);
        }
    });

    const ui::Rect bounds = contentView()->bounds();
    table_ = contentView()->add<ui::TableView>(ui::Rect(0, 0, bounds.width(), bounds.height() - BottomBarHeight));
    table_->setBackgroundColor(ui::Color::clear());
    table_->setSeparatorStyle(ui::SeparatorStyle::None);
    table_->setAllowsSelection(false);
    table_->setDataSource(this);
    table_->setDelegate(this);

    const ui::Rect barFrame(8, table_->frame().maxY() + 8, bounds.width() - 16, 33);
    auto* bar = contentView()->add<ui::Label>(barFrame, QStringLiteral("        继续描述你遇到的问题..."));
    bar->setBackgroundColor(ui::Color::clear());
    bar->setCornerRadius(5);
    bar->setBorder(1, ui::Color{0.69, 0.69, 0.69, 1});
    bar->setTextColor(model.inputHintColor.value_or(ui::Color{0.694, 0.694, 0.694, 1}));
    bar->setFont(ui::Font::system(16));
    auto* pen = bar->add<ui::ImageView>(ui::Rect(8, 7, 20, 20));
    pen->setImage(FennUtils::getImageWithName(QStringLiteral("input_button.png")));
    auto* tap = contentView()->add<ui::Control>(barFrame);
    tap->setBackgroundColor(ui::Color::clear());
    tap->addAction(ui::ControlEvent::TouchUpInside, [this](ui::Control&) { continueFeedback(); });

    if (!model.userFaceUrl.isEmpty()) {
        downloadImgWithUrl(model.userFaceUrl, true);
    }
    refreshData();
}

void FennFeedDetailsViewController::viewWillAppear(bool animated)
{
    (void)animated;
    applyBarTheme();
    // The poll stops while the compose screen covers this one; it resumes when the thread shows again.
    if (appearedOnce_ && !timer_.isActive()) {
        startPoll();
    }
    appearedOnce_ = true;
}

void FennFeedDetailsViewController::viewWillDisappear(bool animated)
{
    (void)animated;
    stopTimer();
}

void FennFeedDetailsViewController::refreshData()
{
    FennEngine::getInstance().requestWithCmd(this, QLatin1String(FennEngine::WholeThread),
                                             {{QStringLiteral("feedID"), feedID_}});
    startPoll();
}

void FennFeedDetailsViewController::startPoll()
{
    stopTimer();
    timer_ = platform::Timer::every(PollInterval, [this] { requestNewReply(); });
}

void FennFeedDetailsViewController::requestNewReply()
{
    FennEngine::getInstance().requestWithCmd(this, QLatin1String(FennEngine::NewReplies),
                                             {{QStringLiteral("feedID"), feedID_}});
}

void FennFeedDetailsViewController::stopTimer()
{
    timer_.cancel();
    timer_ = {};
}

FeedDetailsModel FennFeedDetailsViewController::messageRow(const QVariantMap& entry)
{
    FeedDetailsModel row;
    row.content = replyText(entry.value(QStringLiteral("content")));
    row.contentType = replyText(entry.value(QStringLiteral("contenttype")));
    row.from = replyText(entry.value(QStringLiteral("from")));
    row.time = replyText(entry.value(QStringLiteral("time")));
    return row;
}

FeedDetailsModel FennFeedDetailsViewController::timeRow(const QString& time)
{
    FeedDetailsModel row;
    row.time = time;
    row.bTime = true;
    return row;
}

bool FennFeedDetailsViewController::needsTimeRow(double milliseconds) const
{
    for (auto row = dataArr_.rbegin(); row != dataArr_.rend(); ++row) {
        if (row->bTime) {
            return qint64(std::floor((milliseconds - row->milliseconds()) / 1000.0)) > TimeRowGapSeconds;
        }
    }
    return true;
}

void FennFeedDetailsViewController::appendRow(FeedDetailsModel row)
{
    dataArr_.push_back(std::move(row));
    if (table_) {
        table_->insertRows({{0, int(dataArr_.size()) - 1}});
    }
}

void FennFeedDetailsViewController::scrollToLast()
{
    if (!table_ || dataArr_.empty()) {
        return;
    }
    table_->layoutIfNeeded();
    table_->scrollToRow({0, int(dataArr_.size()) - 1}, ui::ScrollPosition::Bottom, true);
}

void FennFeedDetailsViewController::didRecieveMsg(const QVariantMap& result)
{
    const QString cmd = result.value(QStringLiteral("cmd")).toString();
    const QVariantList messages = replyEntries(result.value(QStringLiteral("msg")));
    if (cmd == QLatin1String(FennEngine::WholeThread)) {
        dataArr_.clear();
        for (const QVariant& entry : messages) {
            FeedDetailsModel row = messageRow(entry.toMap());
            const bool lastIsTime = !dataArr_.empty() && dataArr_.back().bTime;
            if (dataArr_.empty() || (!lastIsTime && needsTimeRow(row.milliseconds()))) {
                dataArr_.push_back(timeRow(row.time));
            }
            dataArr_.push_back(std::move(row));
        }
        if (table_) {
            table_->reloadData();
        }
        scrollToLast();
    } else if (cmd == QLatin1String(FennEngine::NewReplies)) {
        if (messages.isEmpty()) {
            return;
        }
        for (const QVariant& entry : messages) {
            FeedDetailsModel row = messageRow(entry.toMap());
            row.contentType = QStringLiteral("0");
            row.from = QStringLiteral("1");
            if (needsTimeRow(row.milliseconds())) {
                appendRow(timeRow(row.time));
            }
            appendRow(std::move(row));
        }
        scrollToLast();
    }
}

void FennFeedDetailsViewController::notifyNewFeedSend(const QString& text, const std::optional<QImage>& image)
{
    const QString now = nowMilliseconds();
    if (needsTimeRow(now.toDouble())) {
        appendRow(timeRow(now));
    }
    FeedDetailsModel message;
    message.content = text;
    message.contentType = QStringLiteral("0");
    message.from = QStringLiteral("0");
    message.time = now;
    appendRow(message);
    if (image && !image->isNull()) {
        FeedDetailsModel picture = message;
        picture.contentType = QStringLiteral("1");
        picture.img = ui::Image(*image);
        appendRow(std::move(picture));
    }
    scrollToLast();
}

void FennFeedDetailsViewController::continueFeedback()
{
    auto compose = std::make_unique<FennFeedbackInputViewController>();
    compose->setNaviController(navigationController());
    compose->setFeedID(feedID_);
    auto wrapper = std::make_unique<MyUINavigationController>(std::move(compose));
    wrapper->view()->setTag(ComposeTag);
    presentViewController(std::move(wrapper), true);
}

void FennFeedDetailsViewController::downloadImgWithUrl(const QString& url, bool isFaceImg)
{
    // Only web addresses are fetched, and one download per address at a time.
    if (!isWebAddress(url) || fetches_.count(url) != 0) {
        return;
    }
    ++downloads_;
    std::weak_ptr<bool> alive = alive_;
    const double side = isFaceImg ? AvatarDecodeSide : PictureDecodeSide;
    const double scale = isFaceImg ? 2.0 : 1.0;
    auto finish = [this, alive, url, isFaceImg](std::optional<ui::Image> image) {
        if (alive.expired()) {
            return;
        }
        fetches_.erase(url);
        if (image && !image->isNull()) {
            imageArrived(url, isFaceImg, *image);
        }
    };
    platform::HttpReports reports;
    reports.finished = [finish, side, scale](const platform::HttpReply& reply) {
        const QByteArray body = reply.body;
        const bool ok = reply.status >= 200 && reply.status < 300 && !body.isEmpty();
        platform::globalQueue().async([finish, side, scale, body, ok] {
            std::optional<ui::Image> image;
            if (ok) {
                image = ui::Image::decode(body, scale, side);
            }
            platform::mainQueue().async([finish, image] { finish(image); });
        });
    };
    reports.failed = [finish](const platform::Error&, const platform::HttpReply&) { finish(std::nullopt); };
    fetches_[url] = platform::HttpClient::shared().start(platform::HttpRequest(url), std::move(reports));
}

void FennFeedDetailsViewController::imageArrived(const QString& url, bool isFaceImg, const ui::Image& image)
{
    if (isFaceImg) {
        faceImg_ = image;
    } else {
        // Every image row of that address gets it; time rows and text rows never do.
        bool changed = false;
        for (FeedDetailsModel& row : dataArr_) {
            if (!row.bTime && row.isImage() && !row.img && row.content == url) {
                row.img = image;
                changed = true;
            }
        }
        if (!changed) {
            return;
        }
    }
    if (table_) {
        table_->reloadData();
    }
}

int FennFeedDetailsViewController::getCellHeight(const FeedDetailsModel& model, bool nextIsTime)
{
    const double gap = nextIsTime ? 0 : RowGap;
    if (model.img) {
        const ui::Size size = model.img->size();
        return int(std::floor(size.height * ContentCell::fitFactor(size) + 4 + gap));
    }
    return int(std::floor(ContentCell::measureText(model.content).height + 24 + gap));
}

int FennFeedDetailsViewController::numberOfRows(ui::TableView& table, int section)
{
    (void)table, (void)section;
    return int(dataArr_.size());
}

std::unique_ptr<ui::TableViewCell> FennFeedDetailsViewController::cellForRow(ui::TableView& table,
                                                                             const ui::IndexPath& indexPath)
{
    const FeedDetailsModel& row = dataArr_.at(std::size_t(indexPath.row()));
    std::unique_ptr<FeedDetailsCell> cell;
    if (row.bTime) {
        cell = std::make_unique<TimeCell>();
    } else {
        cell = std::make_unique<ContentCell>();
    }
    cell->setFrame(ui::Rect(0, 0, table.bounds().width(), heightForRow(table, indexPath)));
    cell->setSelectionStyle(ui::CellSelectionStyle::None);
    cell->setBackgroundColor(ui::Color::clear());
    cell->initUIWithModel(row);
    if (!row.bTime) {
        if (faceImg_ && row.isMine()) {
            cell->updateFaceImg(*faceImg_);
        }
        if (row.isImage() && !row.img) {
            downloadImgWithUrl(row.content, false);
        }
    }
    return cell;
}

double FennFeedDetailsViewController::heightForRow(ui::TableView& table, const ui::IndexPath& indexPath)
{
    (void)table;
    const std::size_t index = std::size_t(indexPath.row());
    const FeedDetailsModel& row = dataArr_.at(index);
    if (row.bTime) {
        return getTimeCellHeight();
    }
    const bool nextIsTime = index + 1 >= dataArr_.size() || dataArr_[index + 1].bTime;
    return getCellHeight(row, nextIsTime);
}

} // namespace feedback
