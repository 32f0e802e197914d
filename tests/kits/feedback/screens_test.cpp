// The feedback screens as a user meets them: compose, conversation, list and FAQ page, on the local service.
#include "feedback_fixture.h"

#include "kits/feedback/fenn_feed_details_view_controller.h"
#include "kits/feedback/fenn_feedback_input_view_controller.h"
#include "kits/feedback/fenn_feedback_list_view_controller.h"
#include "kits/feedback/fenn_photo_picker.h"
#include "kits/feedback/fenn_web_view_controller.h"
#include "platform/net/http_client.h"
#include "platform/storage/user_defaults.h"
#include "platform/ui/alert_controller.h"
#include "platform/ui/button.h"
#include "platform/ui/image_view.h"
#include "platform/ui/label.h"
#include "platform/ui/text_field.h"
#include "platform/ui/web_view.h"
#include "platform/ui/window.h"
#include "support/ui_driver.h"

#include <QImage>

namespace {

using namespace feedback;
using namespace std::chrono_literals;

#define SETTLE_UNTIL(condition)                                                                                        \
    ASSERT_TRUE(settleUntil([&] { return static_cast<bool>(condition); })) << "never became true: " #condition

/// The host app's screen that the kit's screens are opened from.
class HostScreen final : public ui::ViewController {};

class FeedbackScreens : public feedbacktest::FeedbackTest {
protected:
    void SetUp() override
    {
        FeedbackTest::SetUp();
        driver = std::make_unique<testsupport::UiDriver>();
        driver->useClock(&clock);
        openHost();
    }
    void TearDown() override
    {
        for (ui::AlertController* alert : ui::AlertController::visibleAlerts()) {
            alert->choose(0);
        }
        closeHost();
        driver.reset();
    }

    void openHost()
    {
        auto host = std::make_unique<HostScreen>();
        hostScreen = host.get();
        nav = std::make_unique<ui::NavigationController>(std::move(host));
        driver->window().setRootViewController(nav.get());
        step();
    }
    void closeHost()
    {
        driver->window().setRootViewController(nullptr);
        nav.reset();
        step();
    }

    /// Lets transitions and replies run: a second of the platform clock, in small steps.
    void step(int times = 4)
    {
        for (int i = 0; i < times; ++i) {
            driver->advance(250ms);
        }
    }

    /// Whether the kit has work under way that a reply ends: engine commands from their sending to their delivery,
    /// and downloads.
    static bool busy()
    {
        const auto& http = platform::HttpClient::shared();
        return FennEngine::getInstance().pendingCount() > 0 || http.runningCount() + http.waitingCount() > 0;
    }

    /// Runs the screens until `condition` holds. The platform clock moves on, for transitions and timers, only
    /// while nothing is under way: on a loaded machine a reply may take seconds, and a clock moved meanwhile would
    /// time its request out (and the send, the toast and the poll with it).
    bool settleUntil(const std::function<bool()>& condition)
    {
        return testsupport::waitUntil(
            [&] {
                if (condition()) {
                    return true;
                }
                if (!busy()) {
                    driver->advance(250ms);
                }
                return condition();
            },
            SettleLimit);
    }
    /// A safety net against hangs on a machine that other work keeps busy, not a measure of speed.
    static constexpr std::chrono::seconds SettleLimit{90};

    FennFeedbackInputViewController* compose() const
    {
        for (ui::ViewController* screen : nav->viewControllers()) {
            auto* presented = dynamic_cast<ui::NavigationController*>(screen->topmostController());
            if (presented) {
                return dynamic_cast<FennFeedbackInputViewController*>(presented->rootViewController());
            }
        }
        return nullptr;
    }
    template <class T> T* top() const { return dynamic_cast<T*>(nav->topViewController()); }

    QString alertTitle() const
    {
        const auto alerts = ui::AlertController::visibleAlerts();
        return alerts.empty() ? QString() : alerts.back()->alertTitle();
    }
    void dismissAlert()
    {
        const auto alerts = ui::AlertController::visibleAlerts();
        ASSERT_FALSE(alerts.empty());
        alerts.back()->choose(0);
        step(1);
    }

    void openCompose()
    {
        FennInterface::getInstance().fennGotoInputController(*hostScreen);
        step();
        ASSERT_NE(compose(), nullptr);
    }

    std::unique_ptr<testsupport::UiDriver> driver;
    std::unique_ptr<ui::NavigationController> nav;
    HostScreen* hostScreen = nullptr;
};

TEST_F(FeedbackScreens, ComposeChecksTheLengthAndCounts)
{
    registerClient();
    openCompose();
    FennFeedbackInputViewController* screen = compose();
    EXPECT_EQ(screen->residueLabel()->text(), QStringLiteral("4-200字"));
    EXPECT_TRUE(screen->rightButton()->isEnabled()) << "enabled once on screen";
    driver->type(QStringLiteral(" abc "));
    EXPECT_TRUE(screen->placeHolderLabel()->text().isEmpty());
    driver->tap(screen->rightButton());
    step(1);
    EXPECT_EQ(alertTitle(), QStringLiteral("输入少于4个字，请多说两句吧"));
    EXPECT_EQ(screen->textView()->text(), QStringLiteral("abc")) << "the text is trimmed";
    dismissAlert();
    driver->screenshot(QStringLiteral("feedback-compose-short"));

    screen->textView()->setText(QString(198, u'好'));
    screen->textView()->becomeFirstResponder();
    screen->textView()->setCursorPosition(198);
    driver->type(QStringLiteral("好好好"));
    EXPECT_EQ(screen->residueLabel()->text(), QStringLiteral("-1字"));
    EXPECT_EQ(screen->residueLabel()->textColor(), (ui::Color{0.91, 0.325, 0.31, 1}));
    driver->tap(screen->rightButton());
    step(1);
    EXPECT_EQ(alertTitle(), QStringLiteral("输入超过200字"));
    dismissAlert();
    EXPECT_EQ(sent(QStringLiteral("postmsg")).size(), 0u);
}

TEST_F(FeedbackScreens, DraftSurvivesARestart)
{
    registerClient();
    openCompose();
    driver->type(QStringLiteral("草稿还在吗"));
    compose()->setPicture(QImage(300, 200, QImage::Format_RGB32));
    compose()->backBtnClick();
    step();
    EXPECT_EQ(compose(), nullptr);

    closeHost();
    restartApp();
    openHost();
    openCompose();
    EXPECT_EQ(compose()->textView()->text(), QStringLiteral("草稿还在吗"));
    EXPECT_TRUE(compose()->placeHolderLabel()->text().isEmpty());
    EXPECT_EQ(compose()->img().size(), QSize(300, 200));
    EXPECT_EQ(compose()->residueLabel()->text(), QStringLiteral("4-200字"));
    driver->screenshot(QStringLiteral("feedback-draft"));
    // The thumbnail is the middle square of the picture.
    EXPECT_EQ(compose()->imgBut()->backgroundImage(ui::StateNormal).pixels().size(), QSize(200, 200));
}

TEST_F(FeedbackScreens, SendingWithAPictureLeadsToTheConversation)
{
    registerClient();
    openCompose();
    driver->type(QStringLiteral("上传一直失败"));
    QImage picture(600, 1200, QImage::Format_RGB32);
    picture.fill(QColor(172, 131, 237));
    compose()->setPicture(picture);
    ASSERT_EQ(compose()->textView()->text(), QStringLiteral("上传一直失败"));
    ASSERT_TRUE(compose()->rightButton()->isEnabled());
    driver->tap(compose()->rightButton());
    step(1);
    ASSERT_NE(driver->findByText(QStringLiteral("发送中")), nullptr)
        << alertTitle().toStdString() << " toast " << (compose()->waitingVC() != nullptr) << " enabled "
        << compose()->rightButton()->isEnabled() << " pending " << FennEngine::getInstance().pendingCount();
    driver->screenshot(QStringLiteral("feedback-sending"));
    SETTLE_UNTIL((top<FennFeedDetailsViewController>() != nullptr));

    const auto commands = sent();
    ASSERT_GE(commands.size(), 3u);
    EXPECT_EQ(commands[1].command, QStringLiteral("postimg"));
    EXPECT_FALSE(commands[1].screenshot.isEmpty());
    EXPECT_EQ(commands[2].command, QStringLiteral("postmsg"));
    EXPECT_TRUE(commands[2].json.value("screenshot").toString().contains(QStringLiteral("/feedback/pic/")));
    EXPECT_EQ(commands[2].json.value("content"), QStringLiteral("上传一直失败"));
    EXPECT_EQ(commands[2].json.value("extend_feedback_channel"), QStringLiteral("1"));
    EXPECT_EQ(platform::UserDefaults::standard().value(QStringLiteral("tempInput")), QVariant(QString()));
    EXPECT_GT(platform::UserDefaults::standard().doubleValue(QStringLiteral("sendlastfeedtime")), 0);

    // The thread shows the text and the picture; the picture downloads once.
    auto* details = top<FennFeedDetailsViewController>();
    SETTLE_UNTIL((details->dataArr().size() == 3 && details->dataArr()[2].img.has_value()));
    EXPECT_TRUE(details->dataArr()[0].bTime);
    step(4);
    EXPECT_EQ(details->downloadCount(), 1);
    auto* cell = dynamic_cast<ContentCell*>(details->table()->cellForRow({0, 2}));
    ASSERT_NE(cell, nullptr);
    EXPECT_EQ(cell->contentImageView()->frame().size, (ui::Size{42, 84}));
    EXPECT_EQ(cell->bgView()->frame().size, (ui::Size{55, 88}));
    driver->screenshot(QStringLiteral("feedback-conversation"));

    // Back shows the list with the new thread.
    nav->popViewController(true);
    step();
    auto* list = top<FennFeedbackListViewController>();
    ASSERT_NE(list, nullptr);
    SETTLE_UNTIL((list->dataArr().size() == 1));
    driver->screenshot(QStringLiteral("feedback-list"));
}

TEST_F(FeedbackScreens, PicturesOfAThreadShowAtTheirOwnSizeWithinTheBox)
{
    registerClient();
    struct Case {
        QSize picture;
        ui::Size shown;
        ui::Size bubble;
    };
    const Case cases[] = {{{60, 30}, {60, 30}, {73, 34}}, {{1200, 600}, {84, 42}, {97, 46}}};
    feedbacktest::Recorder recorder;
    QString thread;
    for (const Case& each : cases) {
        QImage picture(each.picture, QImage::Format_RGB32);
        picture.fill(QColor(172, 131, 237));
        recorder.results.clear();
        FennEngine::getInstance().requestWithCmd(&recorder, QStringLiteral("postimg"),
                                                 {{"image", QVariant::fromValue(picture)}});
        WAIT_UNTIL(recorder.results.size() == 1);
        QVariantMap info{{"imgUrl", recorder.results[0].value("imgurl")}};
        if (!thread.isEmpty()) {
            info.insert("id", thread);
        }
        recorder.results.clear();
        FennEngine::getInstance().requestWithCmd(&recorder, QStringLiteral("postmsg&offline=0"), info);
        WAIT_UNTIL(recorder.results.size() == 1);
        thread = recorder.results[0].value("id").toString();
    }
    nav->pushViewController(std::make_unique<FennFeedDetailsViewController>(thread), false);
    step();
    auto* details = top<FennFeedDetailsViewController>();
    ASSERT_NE(details, nullptr);
    SETTLE_UNTIL((details->dataArr().size() == 3 && details->dataArr()[1].img && details->dataArr()[2].img));
    const auto cellOf = [&](int i) { return dynamic_cast<ContentCell*>(details->table()->cellForRow({0, 1 + i})); };
    // The rows are laid out again on a later turn once their pictures have come.
    const auto laidOut = [&] {
        for (int i = 0; i < 2; ++i) {
            if (!cellOf(i) || cellOf(i)->contentImageView()->frame().size != cases[i].shown) {
                return false;
            }
        }
        return true;
    };
    (void)settleUntil(laidOut); // the checks below say what the rows show when they never get there
    for (int i = 0; i < 2; ++i) {
        auto* cell = cellOf(i);
        ASSERT_NE(cell, nullptr);
        EXPECT_EQ(cell->contentImageView()->frame().size, cases[i].shown) << i;
        EXPECT_EQ(cell->bgView()->frame().size, cases[i].bubble) << i;
    }
}

TEST_F(FeedbackScreens, ALateSuccessAfterBackOnlyClearsTheDraft)
{
    registerClient();
    openCompose();
    driver->type(QStringLiteral("退出后才发出去"));
    service.faults().add({.path = "/feedback/", .stallAt = 0});
    driver->tap(compose()->rightButton());
    SETTLE_UNTIL((service.faults().stalledCount() == 1));
    compose()->backBtnClick();
    step();
    ASSERT_EQ(compose(), nullptr);
    EXPECT_TRUE(platform::UserDefaults::standard().value(QStringLiteral("tempInput")).toMap().contains("content"));

    service.faults().resumeStalled();
    SETTLE_UNTIL((platform::UserDefaults::standard().value(QStringLiteral("tempInput")) == QVariant(QString())));
    EXPECT_GT(platform::UserDefaults::standard().doubleValue(QStringLiteral("sendlastfeedtime")), 0);
    step();
    EXPECT_EQ(nav->viewControllers().size(), 1u) << "nothing is pushed for a screen that is closed";
}

TEST_F(FeedbackScreens, AMessageGoesOutAsCheckedAtSend)
{
    registerClient();
    openCompose();
    driver->type(QStringLiteral("第一版的文字"));
    compose()->setPicture(QImage(40, 40, QImage::Format_RGB32));
    service.faults().add({.path = "/feedback/", .stallAt = 0});
    driver->tap(compose()->rightButton());
    SETTLE_UNTIL((service.faults().stalledCount() == 1));
    driver->advance(40s); // the toast gives up, without an alert; the request waits on
    EXPECT_EQ(compose()->waitingVC(), nullptr);
    EXPECT_TRUE(ui::AlertController::visibleAlerts().empty());
    EXPECT_FALSE(compose()->rightButton()->isEnabled()) << "Send stays off until an edit";
    compose()->textView()->setText(QStringLiteral("改过的文字"));

    service.faults().resumeStalled();
    SETTLE_UNTIL((!sent(QStringLiteral("postmsg")).empty()));
    EXPECT_EQ(sent(QStringLiteral("postmsg")).front().json.value("content"), QStringLiteral("第一版的文字"));
}

TEST_F(FeedbackScreens, TimeRowsAndStaffRepliesAfterAFollowUp)
{
    registerClient();
    feedbacktest::Recorder recorder;
    FennEngine::getInstance().requestWithCmd(&recorder, QStringLiteral("postmsg&offline=0"),
                                             {{"content", QStringLiteral("第一次反馈")}});
    WAIT_UNTIL(recorder.results.size() == 1);
    const QString thread = recorder.results[0].value("id").toString();
    nav->pushViewController(std::make_unique<FennFeedDetailsViewController>(thread), false);
    step();
    auto* details = top<FennFeedDetailsViewController>();
    SETTLE_UNTIL((details->dataArr().size() == 2));

    // Messages at 10:00, 10:09 and 10:12: the third is more than ten minutes after the first time row.
    const qint64 ten = QDateTime(QDate(2026, 12, 1), QTime(10, 0)).toMSecsSinceEpoch();
    auto message = [](qint64 ms, const char* from) {
        return QVariantMap{
            {"content", QStringLiteral("消息")}, {"contenttype", "0"}, {"from", from}, {"time", QString::number(ms)}};
    };
    details->didRecieveMsg({{"cmd", "getallmsgbyclientid"},
                            {"msg", QVariantList{message(ten, "0"), message(ten + 9 * 60000, "1"),
                                                 message(ten + 12 * 60000, "0"), 5, QStringLiteral("x")}}});
    std::vector<bool> kinds;
    for (const auto& row : details->dataArr()) {
        kinds.push_back(row.bTime);
    }
    EXPECT_EQ(kinds, (std::vector<bool>{true, false, false, true, false}));
    details->refreshData();
    SETTLE_UNTIL((details->dataArr().size() == 2));

    // A follow-up covers the thread with the compose screen; the poll resumes when it closes.
    driver->tap(driver->findByText(QStringLiteral("        继续描述你遇到的问题...")));
    step();
    ASSERT_NE(compose(), nullptr);
    EXPECT_FALSE(details->isPolling());
    driver->type(QStringLiteral("还是不行呢"));
    driver->tap(compose()->rightButton());
    SETTLE_UNTIL((compose() == nullptr));
    EXPECT_TRUE(details->isPolling());
    ASSERT_EQ(details->dataArr().size(), 3u);
    EXPECT_EQ(details->dataArr()[2].content, QStringLiteral("还是不行呢"));
    EXPECT_TRUE(details->dataArr()[2].isMine());

    ASSERT_TRUE(devservice::postFeedbackStaffReply(service.service(), thread.toLongLong(), "我们已经修好了"));
    driver->advance(10s);
    SETTLE_UNTIL((details->dataArr().size() == 4));
    EXPECT_FALSE(details->dataArr()[3].isMine());
    EXPECT_EQ(details->dataArr()[3].content, QStringLiteral("我们已经修好了"));
    driver->advance(10s); // the next poll, answered before the rows are counted
    WAIT_UNTIL(!busy());
    EXPECT_EQ(details->dataArr().size(), 4u) << "a reply is delivered once";
    auto* cell = dynamic_cast<ContentCell*>(details->table()->cellForRow({0, 3}));
    ASSERT_NE(cell, nullptr);
    EXPECT_LT(cell->bgView()->frame().x(), 100) << "the service's bubble is on the left";
    driver->screenshot(QStringLiteral("feedback-follow-up"));
}

TEST_F(FeedbackScreens, ListShowsUnreadAndDeletes)
{
    registerClient();
    feedbacktest::Recorder recorder;
    for (const QString& content : {QStringLiteral("上传很慢"), QStringLiteral("视频打不开")}) {
        FennEngine::getInstance().requestWithCmd(&recorder, QStringLiteral("postmsg&offline=0"),
                                                 {{"content", content}});
        WAIT_UNTIL(recorder.results.size() == 1);
        if (content == QStringLiteral("视频打不开")) {
            ASSERT_TRUE(devservice::postFeedbackStaffReply(
                service.service(), recorder.results[0].value("id").toString().toLongLong(), "请升级"));
        }
        recorder.results.clear();
    }

    // The app's own theme, as its settings screen sets it.
    const ui::Color dark = ui::Color::hex(QStringLiteral("#2b2b38"));
    FennInterface::getInstance().setRootBgColor(dark, dark, ui::Color::white(), ui::Color::white(), std::nullopt, dark,
                                                ui::Color::hex(QStringLiteral("#646478")), ui::Color::white(),
                                                ui::Color::hex(QStringLiteral("#a0000000")), ui::Color::white(), dark,
                                                ui::Color::white());
    auto list = std::make_unique<FennFeedbackListViewController>();
    list->setBSrollToNew(true);
    auto* screen = list.get();
    nav->pushViewController(std::move(list), true);
    SETTLE_UNTIL((screen->dataArr().size() == 2));
    auto* answered = dynamic_cast<FeedbackCell*>(screen->table()->cellForRow({0, 0}));
    ASSERT_NE(answered, nullptr);
    EXPECT_FALSE(answered->redView()->isHidden());
    EXPECT_EQ(answered->timeLabel()->text(), QStringLiteral("刚刚"));
    auto* waiting = dynamic_cast<FeedbackCell*>(screen->table()->cellForRow({0, 1}));
    ASSERT_NE(waiting, nullptr);
    EXPECT_TRUE(waiting->redView()->isHidden());
    driver->screenshot(QStringLiteral("feedback-list-unread"));

    // No answer within 30 seconds: the deletion is reported as failed.
    service.faults().add({.path = "/feedback/", .stallAt = 0});
    screen->deleteThread(0);
    step(1);
    EXPECT_NE(driver->findByText(QStringLiteral("正在删除")), nullptr);
    WAIT_UNTIL(service.faults().stalledCount() == 1);
    driver->advance(29s);
    EXPECT_EQ(alertTitle(), QString());
    WAIT_UNTIL((driver->advance(1s), !alertTitle().isEmpty()));
    EXPECT_EQ(alertTitle(), QStringLiteral("删除失败，请稍后重试"));
    dismissAlert();
    // The answer that comes late still reloads the list, which holds the other thread alone.
    service.faults().resumeStalled();
    SETTLE_UNTIL((screen->dataArr().size() == 1));

    // Deleting the last thread: the toast, then the empty list.
    screen->deleteThread(0);
    EXPECT_NE(driver->findByText(QStringLiteral("正在删除")), nullptr);
    SETTLE_UNTIL((driver->findByText(QStringLiteral("你还没有反馈")) != nullptr));
    auto* empty = dynamic_cast<ui::Label*>(driver->findByText(QStringLiteral("你还没有反馈")));
    ASSERT_NE(empty, nullptr);
    EXPECT_EQ(empty->textColor(), ui::Color::white()) << "the list's text colour, readable on the dark theme";
    driver->screenshot(QStringLiteral("feedback-list-empty"));
    EXPECT_TRUE(screen->dataArr().empty());
    EXPECT_EQ(driver->findByText(QStringLiteral("正在删除")), nullptr);
}

TEST_F(FeedbackScreens, FaqPageRegistersAndFollowsItsLinks)
{
    nav->pushViewController(FennInterface::getInstance().fennGetWebViewController(), false);
    auto* page = top<FennWebViewController>();
    ASSERT_NE(page, nullptr);
    SETTLE_UNTIL((model().isRegistered()));
    SETTLE_UNTIL((page->webView()->title() == QStringLiteral("帮助与反馈") && !page->webView()->isLoading()));
    SETTLE_UNTIL((page->waitingVC() == nullptr));
    EXPECT_TRUE(page->webView()->url().query().contains(QStringLiteral("uid=u42")));
    EXPECT_EQ(sent(QStringLiteral("postclientinfo")).size(), 1u);
    // The page paints on its own once loaded: its grey ground shows below the bar.
    WAIT_UNTIL(([&] {
        const QImage shot = driver->screenshot();
        const double scale = shot.width() / 375.0;
        return shot.pixelColor(int(20 * scale), int(600 * scale)) == QColor(0xf4, 0xf4, 0xf7);
    }()));
    driver->screenshot(QStringLiteral("feedback-faq"));
    const std::size_t notices = sent(QStringLiteral("newmsgnotice")).size();

    page->webView()->evaluateJavaScript(QStringLiteral("document.querySelector('a.q').click()"));
    SETTLE_UNTIL((top<FennWebViewController>() != page));
    auto* question = top<FennWebViewController>();
    EXPECT_EQ(question->type(), FennWebViewController::HotQuestion);
    EXPECT_EQ(question->itemID(), QStringLiteral("42"));
    EXPECT_TRUE(question->rightButton()->isHidden());
    SETTLE_UNTIL((question->webView()->title() == QStringLiteral("怎样用照片做一段音乐视频？") &&
                  !question->webView()->isLoading() && question->waitingVC() == nullptr));
    EXPECT_TRUE(question->webView()->url().query().contains(QStringLiteral("faq_id=42")));
    EXPECT_EQ(page->webView()->url().scheme(), QStringLiteral("http")) << "command links never load";

    question->webView()->evaluateJavaScript(QStringLiteral("document.getElementById('solve').click()"));
    SETTLE_UNTIL((alertTitle() == QStringLiteral("谢谢支持")));
    step();
    EXPECT_EQ(question->waitingVC(), nullptr) << "a command link loads nothing";
    dismissAlert();
    question->webView()->evaluateJavaScript(QStringLiteral("document.getElementById('nsolve').click()"));
    SETTLE_UNTIL((compose() != nullptr));
    EXPECT_TRUE(compose()->feedID().isEmpty());
    EXPECT_EQ(sent(QStringLiteral("newmsgnotice")).size(), notices) << "a question page never asks for replies";

    compose()->backBtnClick();
    step();
    EXPECT_FALSE(page->handleLink(QUrl(QStringLiteral("tofaqcontinue:m=1&id=77"))));
    step();
    ASSERT_NE(compose(), nullptr);
    EXPECT_EQ(compose()->feedID(), QStringLiteral("77"));

    // A link whose last piece is too short to hold an id is ignored.
    EXPECT_FALSE(page->handleLink(QUrl(QStringLiteral("tofaqcontinue:x&id"))));
}

TEST_F(FeedbackScreens, UnreadRepliesDotTheFeedbackButtonWithinTheScreen)
{
    registerClient();
    nav->pushViewController(FennInterface::getInstance().fennGetWebViewController(), false);
    step();
    auto* page = top<FennWebViewController>();
    ASSERT_NE(page, nullptr);
    WAIT_UNTIL(!busy()); // the page's own check is answered: nothing unread
    auto dots = [page] {
        std::vector<ui::View*> found;
        for (ui::View* view : page->rightButton()->subviews()) {
            if (view->tag() == FennWebViewController::RedDotTag) {
                found.push_back(view);
            }
        }
        return found;
    };
    const QVariantMap unread{{"cmd", "newmsgnotice"}, {"newmsg", 1}};
    page->didRecieveMsg(unread);
    page->didRecieveMsg(unread);
    ASSERT_EQ(dots().size(), 2u) << "a dot for each such reply";
    const ui::Rect button = page->rightButton()->convertRect(page->rightButton()->bounds(), nullptr);
    for (ui::View* dot : dots()) {
        const ui::Rect shown = dot->convertRect(dot->bounds(), nullptr);
        EXPECT_EQ(shown, dots().front()->convertRect(dots().front()->bounds(), nullptr)) << "at one place";
        EXPECT_GT(shown.x(), button.maxX()) << "beyond the button";
        EXPECT_LE(shown.maxX(), driver->window().bounds().width()) << "within the screen";
    }
    page->didRecieveMsg({{"cmd", "newmsgnotice"}, {"newmsg", 0}});
    EXPECT_TRUE(dots().empty());
}

TEST_F(FeedbackScreens, BarTextButtonsShowTheirWholeTitleWithinTheBarMargin)
{
    // Each title sits 3 points right of its button's centre: a button only as wide as its title cut the end off.
    auto expectWhole = [this](ui::Button* button, const QString& title) {
        ASSERT_NE(button, nullptr);
        EXPECT_EQ(button->currentTitle(), title);
        EXPECT_LE(button->titleRect().maxX(), button->bounds().width()) << title.toStdString();
        EXPECT_GE(button->titleRect().x(), 0) << title.toStdString();
        const ui::Rect shown = button->convertRect(button->bounds(), nullptr);
        EXPECT_LE(shown.maxX(), driver->window().bounds().width() - 8) << title.toStdString();
    };
    registerClient();
    nav->pushViewController(FennInterface::getInstance().fennGetWebViewController(), false);
    step();
    auto* page = top<FennWebViewController>();
    ASSERT_NE(page, nullptr);
    expectWhole(page->rightButton(), QStringLiteral("我的反馈"));

    openCompose();
    expectWhole(compose()->rightButton(), QStringLiteral("发送"));
}

} // namespace

namespace {

using namespace feedback;
using namespace std::chrono_literals;

class FeedbackPicker : public feedbacktest::FeedbackTest {};

TEST_F(FeedbackPicker, PicksAPictureFromTheAlbumAndOffersToChangeIt)
{
    testsupport::TemporaryFolder album;
    QImage tall(300, 500, QImage::Format_RGB32);
    tall.fill(Qt::darkCyan);
    ASSERT_TRUE(tall.save(album.file(QStringLiteral("tall.jpg")), "JPEG"));
    testsupport::UiDriver driver;
    driver.useClock(&clock);
    platform::PhotoLibrary library(album.path());
    FennInterface::setPhotoLibrary(&library);
    auto host = std::make_unique<ui::ViewController>();
    ui::ViewController* hostScreen = host.get();
    ui::NavigationController nav(std::move(host));
    driver.window().setRootViewController(&nav);
    auto step = [&] {
        for (int i = 0; i < 4; ++i) {
            driver.advance(250ms);
        }
    };
    FennInterface::getInstance().fennGotoInputController(*hostScreen);
    step();
    auto* composeNav = dynamic_cast<ui::NavigationController*>(hostScreen->presentedViewController());
    ASSERT_NE(composeNav, nullptr);
    auto* compose = dynamic_cast<FennFeedbackInputViewController*>(composeNav->rootViewController());
    ASSERT_NE(compose, nullptr);

    compose->clickAddPic();
    step();
    auto* pickerNav = dynamic_cast<ui::NavigationController*>(compose->presentedViewController());
    ASSERT_NE(pickerNav, nullptr);
    EXPECT_EQ(pickerNav->view()->tag(), FennFeedbackInputViewController::PickerTag);
    auto* picker = dynamic_cast<FennPhotoPicker*>(pickerNav->rootViewController());
    ASSERT_NE(picker, nullptr);
    WAIT_UNTIL((step(), picker->assets().size() == 1));
    WAIT_UNTIL(([&] {
        step();
        const QImage shot = driver.screenshot();
        const double scale = shot.width() / 375.0;
        const QColor thumbnail = shot.pixelColor(int(47 * scale), int(110 * scale));
        return thumbnail.red() < 60 && thumbnail.green() > 90;
    }()));
    driver.screenshot(QStringLiteral("feedback-picker"));
    picker->pick(0);
    WAIT_UNTIL((step(), compose->presentedViewController() == nullptr));
    EXPECT_EQ(compose->img().size(), QSize(300, 500));
    EXPECT_EQ(compose->imgBut()->backgroundImage(ui::StateNormal).pixels().size(), QSize(300, 300));
    EXPECT_TRUE(compose->rightButton()->isEnabled());

    // With a picture, the button offers to choose again or to delete it.
    compose->clickAddPic();
    step();
    auto alerts = ui::AlertController::visibleAlerts();
    ASSERT_EQ(alerts.size(), 1u);
    ASSERT_EQ(alerts[0]->actions().size(), 3u);
    EXPECT_EQ(alerts[0]->actions()[1].title, QStringLiteral("删除图片"));
    alerts[0]->choose(1);
    step();
    EXPECT_TRUE(compose->img().isNull());
    EXPECT_FALSE(compose->rightButton()->isEnabled()) << "nothing left to send";

    driver.window().setRootViewController(nullptr);
    FennInterface::setPhotoLibrary(nullptr);
}

} // namespace
