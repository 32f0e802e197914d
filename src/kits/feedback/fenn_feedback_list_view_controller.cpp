#include "kits/feedback/fenn_feedback_list_view_controller.h"

#include "kits/feedback/fenn_feed_details_view_controller.h"
#include "kits/feedback/fenn_utils.h"
#include "kits/feedback/user_app_info_manager.h"
#include "platform/runtime/clock.h"
#include "platform/ui/alert_controller.h"
#include "platform/ui/image_view.h"
#include "platform/ui/label.h"

#include <cmath>

namespace feedback {

namespace {

constexpr qint64 Minute = 60;
constexpr qint64 Hour = 3600;
constexpr qint64 Day = 86400;
constexpr qint64 Month = 2592000;

QDateTime now()
{
    return QDateTime::fromMSecsSinceEpoch(qint64(platform::secondsSince1970() * 1000.0));
}

} // namespace

FeedbackItem FeedbackItem::fromEntry(const QVariantMap& entry)
{
    FeedbackItem item;
    item.content = replyText(entry.value(QStringLiteral("content")));
    item.feedID = replyText(entry.value(QStringLiteral("id")));
    item.lastMsg = replyText(entry.value(QStringLiteral("lastmsg")));
    item.bNewMsg = replyFlag(entry.value(QStringLiteral("newmsg")));
    item.bReplied = replyFlag(entry.value(QStringLiteral("replied")));
    item.time = replyText(entry.value(QStringLiteral("time")));
    return item;
}

FeedbackCell::FeedbackCell() : ui::TableViewCell(ui::CellStyle::Default, QStringLiteral("cellID")) {}

void FeedbackCell::initUIWithModel(const FeedbackItem& item, double width)
{
    const UserApplicationModel& model = UserAppInfoManager::getInstance().getUserAppModel();
    if (model.listBgColor) {
        contentView()->setBackgroundColor(*model.listBgColor);
    }
    const ui::Font font = ui::Font::system(16);
    const double textWidth = width - 73;
    const ui::Size measured = font.measure(item.content, {textWidth, 50}, ui::LineBreak::WordWrap);
    const double height = std::ceil(measured.height);
    content_ = contentView()->add<ui::Label>(ui::Rect(23, height < 20 ? 9 : 8, textWidth, height), item.content);
    content_->setFont(font);
    content_->setNumberOfLines(0);
    content_->setLineBreakMode(ui::LineBreak::WordWrap);
    content_->setTextColor(model.listTextColor.value_or(ui::Color::black()));
    content_->setBackgroundColor(ui::Color::clear());

    const ui::Font small = ui::Font::system(12);
    auto* last = contentView()->add<ui::Label>(
        ui::Rect(23, content_->frame().maxY() + 8, textWidth, std::ceil(small.lineHeight())), item.lastMsg);
    last->setFont(small);
    last->setTextColor(ui::Color{0.6, 0.6, 0.6, 1});
    last->setBackgroundColor(ui::Color::clear());

    const ui::Font tiny = ui::Font::system(10);
    const QString when = FennFeedbackListViewController::relativeTime(item.time, now());
    time_ = contentView()->add<ui::Label>(
        ui::Rect(content_->frame().maxX(), 13, 45, std::ceil(tiny.measure(when).height)), when);
    time_->setFont(tiny);
    time_->setAlignment(ui::TextAlignment::Right);
    time_->setTextColor(ui::Color::white(0.6));
    time_->setBackgroundColor(ui::Color::clear());

    auto* line = contentView()->add<ui::Label>(ui::Rect(0, 79, width, 1));
    line->setBackgroundColor(ui::Color{0.867, 0.867, 0.867, 1});

    redView_ = contentView()->add<ui::ImageView>(ui::Rect(9, 15, 5, 5));
    redView_->setImage(FennUtils::getImageWithName(QStringLiteral("fenn_reddot.png")));
    redView_->setBackgroundColor(ui::Color::clear());
    redView_->setHidden(!item.bNewMsg);
}

FennFeedbackListViewController::FennFeedbackListViewController() = default;

FennFeedbackListViewController::~FennFeedbackListViewController()
{
    if (waitingVC_) {
        waitingVC_->setDelegate(nullptr);
    }
}

QString FennFeedbackListViewController::relativeTime(const QVariant& timeMilliseconds, const QDateTime& now)
{
    const double moment = replyMilliseconds(timeMilliseconds) / 1000.0;
    const qint64 elapsed = qint64(std::floor(double(now.toMSecsSinceEpoch()) / 1000.0 - moment));
    if (elapsed < 3 * Minute) {
        return QStringLiteral("刚刚");
    }
    if (elapsed < Hour) {
        return QStringLiteral("%1分钟前").arg(elapsed / Minute);
    }
    if (elapsed < 4 * Hour) {
        return QStringLiteral("%1小时前").arg(elapsed / Hour);
    }
    if (elapsed < Day) {
        const QDateTime when = QDateTime::fromMSecsSinceEpoch(qint64(moment * 1000.0)).toLocalTime();
        const QString clock = when.toString(QStringLiteral("HH:mm"));
        return FennUtils::isSameDay(when, now) ? clock : QStringLiteral("昨") + clock;
    }
    if (elapsed < Month) {
        return QStringLiteral("%1天前").arg(elapsed / Day);
    }
    if (elapsed < 10 * Month) {
        return QStringLiteral("%1月前").arg(elapsed / Month);
    }
    return QStringLiteral("%1天前").arg(elapsed / Day);
}

void FennFeedbackListViewController::viewDidLoad()
{
    const UserApplicationModel& model = appModel();
    view()->setBackgroundColor(model.rootBgColor.value_or(ui::Color::white()));
    installTitleLabel(QStringLiteral("我的反馈"));
    installBackButton([this] {
        if (ui::NavigationController* navigation = navigationController()) {
            navigation->popViewController(true);
        }
    });
    const ui::Rect bounds = contentView()->bounds();
    const ui::Rect frame(0, 0, bounds.width(), bounds.height());
    table_ = contentView()->add<ui::TableView>(frame);
    table_->setSeparatorStyle(ui::SeparatorStyle::None);
    table_->setBackgroundColor(ui::Color::clear());
    table_->setRowHeight(FeedbackCell::Height);
    table_->setDataSource(this);
    table_->setDelegate(this);

    auto empty = std::make_unique<ui::Label>(frame, QStringLiteral("你还没有反馈"));
    empty->setAlignment(ui::TextAlignment::Center);
    empty->setFont(ui::Font::system(16));
    // The label stands where the list would: on a host's dark theme its dark grey would not show, so the list's
    // own text colour wins when the host gave one.
    empty->setTextColor(model.listTextColor.value_or(ui::Color{0.2, 0.2, 0.2, 1}));
    empty->setBackgroundColor(ui::Color::clear());
    emptyLab_ = empty.get();
    parkedEmpty_ = std::move(empty);
}

void FennFeedbackListViewController::viewWillAppear(bool animated)
{
    (void)animated;
    applyBarTheme();
    if (!appModel().isRegistered()) {
        FennEngine::getInstance().requestWithCmd(this, QLatin1String(FennEngine::PostClientInfo));
    } else {
        refreshData();
    }
}

void FennFeedbackListViewController::viewDidDisappear(bool animated)
{
    (void)animated;
    bSrollToNew_ = false;
}

void FennFeedbackListViewController::refreshData()
{
    FennEngine::getInstance().requestWithCmd(this, QLatin1String(FennEngine::History));
}

void FennFeedbackListViewController::didRecieveMsg(const QVariantMap& result)
{
    const QString cmd = result.value(QStringLiteral("cmd")).toString();
    if (cmd == QLatin1String(FennEngine::History)) {
        dataArr_ = replyEntries(result.value(QStringLiteral("msg")));
        if (dataArr_.isEmpty()) {
            if (!parkedTable_) {
                parkedTable_.reset(static_cast<ui::TableView*>(table_->removeFromSuperview().release()));
            }
            if (parkedEmpty_) {
                contentView()->addSubview(std::move(parkedEmpty_));
            }
            return;
        }
        if (!parkedEmpty_) {
            parkedEmpty_ = emptyLab_->removeFromSuperview();
        }
        if (parkedTable_) {
            contentView()->insertSubview(std::unique_ptr<ui::View>(parkedTable_.release()), 0);
        }
        table_->reloadData();
        if (bSrollToNew_) {
            for (int row = 0; row < dataArr_.size(); ++row) {
                if (replyFlag(dataArr_.at(row).toMap().value(QStringLiteral("newmsg")))) {
                    table_->layoutIfNeeded();
                    table_->scrollToRow({0, row}, ui::ScrollPosition::Top, true);
                    break;
                }
            }
        }
    } else if (cmd == QLatin1String(FennEngine::DeleteThread)) {
        stopToast();
        refreshData();
    } else if (cmd == QLatin1String(FennEngine::PostClientInfo)) {
        refreshData();
    }
}

void FennFeedbackListViewController::stopToast()
{
    if (!waitingVC_) {
        return;
    }
    waitingVC_->setDelegate(nullptr);
    waitingVC_->stopWating();
    waitingVC_->view()->removeFromSuperview();
    waitingVC_.reset();
}

void FennFeedbackListViewController::showAlert(const QString& title)
{
    auto alert = std::make_unique<ui::AlertController>(title, QString());
    alert->addAction({QStringLiteral("确认"), ui::AlertActionStyle::Cancel, {}});
    ui::AlertController::show(std::move(alert));
}

void FennFeedbackListViewController::loadTimeOutTip()
{
    stopToast();
    showAlert(QStringLiteral("删除失败，请稍后重试"));
}

int FennFeedbackListViewController::numberOfRows(ui::TableView& table, int section)
{
    (void)table, (void)section;
    return int(dataArr_.size());
}

std::unique_ptr<ui::TableViewCell> FennFeedbackListViewController::cellForRow(ui::TableView& table,
                                                                              const ui::IndexPath& indexPath)
{
    auto cell = std::make_unique<FeedbackCell>();
    cell->setFrame(ui::Rect(0, 0, table.bounds().width(), FeedbackCell::Height));
    cell->initUIWithModel(FeedbackItem::fromEntry(dataArr_.at(indexPath.row()).toMap()), table.bounds().width());
    return cell;
}

bool FennFeedbackListViewController::canEditRow(ui::TableView& table, const ui::IndexPath& indexPath)
{
    (void)table, (void)indexPath;
    return true;
}

void FennFeedbackListViewController::commitDelete(ui::TableView& table, const ui::IndexPath& indexPath)
{
    (void)table;
    deleteThread(indexPath.row());
}

void FennFeedbackListViewController::deleteThread(int row)
{
    if (row < 0 || row >= dataArr_.size()) {
        return;
    }
    const QString id = FeedbackItem::fromEntry(dataArr_.at(row).toMap()).feedID;
    stopToast();
    waitingVC_ = std::make_unique<FennWaitingViewContrller>();
    view()->addSubview(*waitingVC_->view());
    waitingVC_->setDelegate(this);
    waitingVC_->loadViewWithTip(QStringLiteral("正在删除"));
    FennEngine::getInstance().requestWithCmd(this, QLatin1String(FennEngine::DeleteThread),
                                             {{QStringLiteral("feedID"), id}});
}

double FennFeedbackListViewController::heightForRow(ui::TableView& table, const ui::IndexPath& indexPath)
{
    (void)table, (void)indexPath;
    return FeedbackCell::Height;
}

void FennFeedbackListViewController::didSelectRow(ui::TableView& table, const ui::IndexPath& indexPath)
{
    table.deselectRow(indexPath);
    goToFeedbackDetails(FeedbackItem::fromEntry(dataArr_.at(indexPath.row()).toMap()).feedID);
}

void FennFeedbackListViewController::goToFeedbackDetails(const QString& feedID)
{
    if (!UserAppInfoManager::isNetworkEnabled()) {
        showAlert(QStringLiteral("网络连接错误，请重试"));
        return;
    }
    if (ui::NavigationController* navigation = navigationController()) {
        navigation->pushViewController(std::make_unique<FennFeedDetailsViewController>(feedID), true);
    }
}

} // namespace feedback
