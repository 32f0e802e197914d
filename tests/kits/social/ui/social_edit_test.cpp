#include "kits/social/login/jx_social_auth_view_controller.h"
#include "kits/social/login/jx_social_base_view_controller.h"
#include "kits/social/login/jx_social_config.h"
#include "kits/social/login/jx_social_user_vector.h"
#include "kits/social/share/jx_social_share_edit_view_controller.h"
#include "kits/social/share/jx_social_share_local_media_view_controller.h"
#include "kits/social/share/jx_social_share_menu_view_controller.h"
#include "kits/social/share/jx_social_share_sdk.h"
#include "kits/social/social_fixture.h"
#include "kits/social/social_ui_fixture.h"

#include "devservice/social/social_endpoints.h"
#include "platform/device/other_apps.h"
#include "platform/net/reachability.h"
#include "platform/ui/alert_controller.h"
#include "platform/ui/button.h"
#include "platform/ui/control.h"
#include "platform/ui/label.h"
#include "platform/ui/text_field.h"
#include "platform/ui/web_view.h"
#include "support/app_world.h"
#include "support/ui_driver.h"
#include "support/wait.h"

#include <QImage>
#include <QUrlQuery>

#include <httplib.h>

#include <gtest/gtest.h>

#include <algorithm>

using namespace social;
using namespace socialtest;
using namespace std::chrono_literals;

namespace {

class ShareEdit : public ::testing::Test {
protected:
    ShareEdit() { registerKit(kAppPlatforms + QStringList{"email", "sms"}); }

    JXSocialShareContentPtr content(const QString& text = QStringLiteral("看看我的视频")) const
    {
        return JXSocialShareContent::shareContentWithDescription(text, QStringLiteral("http://v.reelix/s/1"),
                                                                 QString(""));
    }

    /// Opens the edit screen and waits until it has slid in, however long that takes on a busy machine.
    JXSocialShareEditViewController* openEdit(const QString& key, Outcome& outcome,
                                              const JXSocialShareContentPtr& shared = {})
    {
        const int shownBefore = watch.shown;
        JXSocialShareSDK_Internal::showEditViewWithShareType(key, shared ? shared : content(), {2, false, &watch},
                                                             recordInto(outcome));
        auto* window = JXSocialBaseViewController::currentWindow();
        EXPECT_NE(window, nullptr);
        EXPECT_TRUE(testsupport::waitUntil([&] { return watch.shown > shownBefore; }));
        driver.settle();
        return window ? dynamic_cast<JXSocialShareEditViewController*>(window->root()) : nullptr;
    }

    /// The switch of a platform's row.
    ui::Control* switchOf(JXSocialShareEditView& edit, int row)
    {
        auto* table = static_cast<ui::TableView*>(edit.viewWithTag(JXSocialShareEditView::kTableTag));
        auto* cell = table->cellForRow({0, row});
        return cell ? dynamic_cast<ui::Control*>(cell->viewWithTag(430)) : nullptr;
    }

    QString counter(JXSocialShareEditView& edit)
    {
        return static_cast<ui::Label*>(edit.viewWithTag(JXSocialShareEditView::kCounterTag))->text();
    }

    /// Replies to the batch share as a service would that took the first platforms only.
    void replyBatch(const std::string& success)
    {
        for (const char* path : {"/social/api/2.0/share_batch", "/social/api/2.0/share_batch/upload"}) {
            world.service.router().add(devservice::ServiceGroup::Social, "POST", path,
                                       [success](const httplib::Request&, httplib::Response& response) {
                                           response.set_content("{\"success\":\"" + success + "\"}",
                                                                "application/json");
                                       });
        }
    }

    ScreenWatch watch; // outlives the kit's screens, which tell it when they go
    testsupport::AppWorld world;
    testsupport::UiDriver driver;
};

} // namespace

TEST_F(ShareEdit, TheCounterAndTheSendChecksFollowTheChosenPlatforms)
{
    bindAccount(QStringLiteral("sinaweibo"), QStringLiteral("微博用户"));
    bindAccount(QStringLiteral("renren"));
    Outcome outcome;
    auto* screen = openEdit(QStringLiteral("renren"), outcome);
    ASSERT_NE(screen, nullptr);
    auto& edit = *screen->editView();
    EXPECT_EQ(edit.supportPlatforms(), (QStringList{"sinaweibo", "renren"}));
    EXPECT_EQ(edit.selectedPlatforms(), QStringList{"renren"});
    const int n = static_cast<int>(edit.textView()->text().size());
    EXPECT_EQ(counter(edit), QString::number(140 - n));
    EXPECT_NE(driver.findByText(QStringLiteral("微博用户")), nullptr);
    EXPECT_NE(driver.findByText(QStringLiteral("已绑定")), nullptr);
    driver.screenshot(QStringLiteral("social-edit-screen"));

    tapWhenReachable(driver, switchOf(edit, 0));
    EXPECT_EQ(edit.selectedPlatforms(), (QStringList{"renren", "sinaweibo"}));
    EXPECT_EQ(counter(edit), QString::number(110 - n));
    EXPECT_EQ(static_cast<ui::Label*>(edit.viewWithTag(JXSocialShareEditView::kShareTipTag))->text(),
              QStringLiteral("分享到：人人网，新浪微博"));
    tapWhenReachable(driver, switchOf(edit, 0));
    EXPECT_EQ(counter(edit), QString::number(140 - n));

    // Pressing return leaves the text as it was.
    tapWhenReachable(driver, edit.textView());
    driver.key(Qt::Key_Return, QStringLiteral("\n"));
    EXPECT_FALSE(edit.textView()->text().contains(QLatin1Char('\n')));

    struct Case {
        QStringList on;
        QString text;
        QString notice;
    };
    const QString emoji = QString::fromUtf8("\xF0\x9F\x98\x80");
    const Case cases[] = {
        {{"renren"}, QString(141, QLatin1Char('a')), QStringLiteral("字数超过限制")},
        {{"renren", "sinaweibo"}, QString(111, QLatin1Char('a')), QStringLiteral("字数超过限制")},
        {{"renren", "sinaweibo"}, QString(109, QLatin1Char('a')) + emoji, QStringLiteral("字数超过限制")},
        {{"renren"}, QString(), QStringLiteral("请填写分享的内容")},
        {{}, QStringLiteral("好"), QStringLiteral("请选择分享平台")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text.size());
        for (int row = 0; row < 2; ++row) {
            const bool wanted = c.on.contains(edit.supportPlatforms().at(row));
            if (edit.selectedPlatforms().contains(edit.supportPlatforms().at(row)) != wanted) {
                tapWhenReachable(driver, switchOf(edit, row));
            }
        }
        edit.textView()->setText(c.text);
        edit.doShare();
        EXPECT_EQ(edit.noticeText(), c.notice);
        EXPECT_FALSE(edit.isShareing());
    }
    platform::Reachability::shared().setOverride(platform::NetworkStatus::NotReachable);
    edit.doShare();
    EXPECT_EQ(edit.noticeText(), QStringLiteral("目前没有网络，无法分享"));
    EXPECT_EQ(outcome.calls, 0);
    EXPECT_EQ(JXSocialShareEditView::limitFor({"qqdenglu", "sinaweibo"}), 80);
}

TEST_F(ShareEdit, ABatchShareReportsWhatFailedAndForgetsItsToken)
{
    bindAccount(QStringLiteral("sinaweibo"));
    bindAccount(QStringLiteral("renren"));
    replyBatch("sinaweibo");
    Outcome outcome;
    auto* screen = openEdit(QStringLiteral("sinaweibo"), outcome);
    ASSERT_NE(screen, nullptr);
    tapWhenReachable(driver, switchOf(*screen->editView(), 1));
    EXPECT_EQ(screen->editView()->selectedPlatforms(), (QStringList{"sinaweibo", "renren"}));
    tapWhenReachable(driver, driver.findByText(QStringLiteral("分享")));
    WAIT_UNTIL(outcome.calls == 1);
    EXPECT_EQ(outcome.code, 0);
    EXPECT_EQ(outcome.platform, QStringLiteral("sinaweibo,renren"));
    EXPECT_EQ(outcome.response.toMap().value(QStringLiteral("success")).toStringList(), QStringList{"sinaweibo"});
    EXPECT_EQ(outcome.response.toMap().value(QStringLiteral("fail")).toStringList(), QStringList{"renren"});
    EXPECT_TRUE(isBound(QStringLiteral("sinaweibo")));
    EXPECT_FALSE(isBound(QStringLiteral("renren")));
    const auto sent = world.service.journal().entries("/social/api/2.0/share_batch");
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_NE(sent[0].body.find("title="), std::string::npos);
    WAIT_UNTIL(JXSocialBaseViewController::currentWindow() == nullptr);

    // Next time RenRen shows as not bound, and nothing is chosen for it.
    Outcome again;
    auto* next = openEdit(QStringLiteral("sinaweibo"), again);
    ASSERT_NE(next, nullptr);
    EXPECT_NE(driver.findByText(QStringLiteral("未绑定")), nullptr);
    EXPECT_EQ(next->editView()->selectedPlatforms(), QStringList{"sinaweibo"});
}

TEST_F(ShareEdit, AnErrorPageKeepsTheTokensAndACancelDuringASlowSendReportsOnce)
{
    bindAccount(QStringLiteral("sinaweibo"));
    bindAccount(QStringLiteral("renren"));
    world.service.router().add(devservice::ServiceGroup::Social, "POST", "/social/api/2.0/share_batch",
                               [](const httplib::Request&, httplib::Response& response) {
                                   response.status = 502;
                                   response.set_content("<html>Bad Gateway</html>", "text/html");
                               });
    Outcome failed;
    auto* screen = openEdit(QStringLiteral("sinaweibo"), failed);
    ASSERT_NE(screen, nullptr);
    tapWhenReachable(driver, switchOf(*screen->editView(), 1));
    tapWhenReachable(driver, driver.findByText(QStringLiteral("分享")));
    WAIT_UNTIL(failed.calls == 1);
    EXPECT_EQ(failed.code, 1);
    EXPECT_TRUE(isBound(QStringLiteral("sinaweibo")));
    EXPECT_TRUE(isBound(QStringLiteral("renren")));
    WAIT_UNTIL(JXSocialBaseViewController::currentWindow() == nullptr);

    replyBatch("sinaweibo");
    world.service.faults().add({.path = "/social/api/2.0/share_batch", .delay = 1500ms});
    Outcome cancelled;
    screen = openEdit(QStringLiteral("sinaweibo"), cancelled);
    ASSERT_NE(screen, nullptr);
    tapWhenReachable(driver, driver.findByText(QStringLiteral("分享")));
    EXPECT_TRUE(screen->isSending());
    const ui::Point cancel = driver.centerOf(driver.findByText(QStringLiteral("取消")));
    tapWhenReachable(driver, cancel, driver.findByText(QStringLiteral("取消")));
    driver.tap(cancel);
    EXPECT_EQ(cancelled.calls, 1);
    EXPECT_EQ(cancelled.code, 2);
    WAIT_UNTIL(JXSocialBaseViewController::currentWindow() == nullptr);
    driver.advance(2000ms);
    EXPECT_EQ(cancelled.calls, 1);
}

TEST_F(ShareEdit, AnUnboundPlatformOpensTheWebPageOverTheEditViewAndItsCancelEndsTheScreen)
{
    Outcome outcome;
    auto* screen = openEdit(QStringLiteral("renren"), outcome);
    ASSERT_NE(screen, nullptr);
    ASSERT_NE(screen->authController(), nullptr);
    auto* page = screen->authController();
    EXPECT_EQ(page->view()->frame(), screen->editView()->bounds());
    EXPECT_TRUE(testsupport::waitUntil(
        [page] { return page->webView()->title() == QStringLiteral("授权") && !page->webView()->isLoading(); }));
    page->webView()->evaluateJavaScript(QStringLiteral("document.getElementById('decline').click()"));
    WAIT_UNTIL(outcome.calls == 1);
    EXPECT_EQ(outcome.code, 2);
    WAIT_UNTIL(JXSocialBaseViewController::currentWindow() == nullptr);
    EXPECT_EQ(outcome.calls, 1);
}

TEST_F(ShareEdit, APlatformAuthorisedOnThePageOverTheEditViewIsChosenWithoutAnError)
{
    Outcome outcome;
    auto* screen = openEdit(QStringLiteral("renren"), outcome);
    ASSERT_NE(screen, nullptr);
    auto* page = screen->authController();
    ASSERT_NE(page, nullptr);
    EXPECT_TRUE(testsupport::waitUntil(
        [page] { return page->webView()->title() == QStringLiteral("授权") && !page->webView()->isLoading(); }));
    page->webView()->evaluateJavaScript(QStringLiteral("document.getElementById('allow').click()"));
    WAIT_UNTIL(screen->authController() == nullptr);
    // The caught redirect ends the page's load as interrupted, which is no failure to show.
    driver.advance(300ms);
    EXPECT_TRUE(ui::AlertController::visibleAlerts().empty());
    EXPECT_EQ(screen->editView()->selectedPlatforms(), QStringList{"renren"});
    EXPECT_TRUE(isBound(QStringLiteral("renren")));
    EXPECT_EQ(outcome.calls, 0);
    JXSocialBaseViewController::closeAll();
}

TEST_F(ShareEdit, TurningOnAnUnboundSwitchAsksToAuthoriseAndCancellingKeepsTheScreen)
{
    bindAccount(QStringLiteral("sinaweibo"));
    Outcome outcome;
    auto* screen = openEdit(QStringLiteral("sinaweibo"), outcome);
    ASSERT_NE(screen, nullptr);
    auto& edit = *screen->editView();
    auto* renren = switchOf(edit, 1);
    tapWhenReachable(driver, renren);
    EXPECT_TRUE(edit.isAuthing());
    EXPECT_EQ(edit.selectedPlatforms(), QStringList{"sinaweibo"});
    ASSERT_NE(screen->authController(), nullptr);
    // While the page is up every switch change is undone.
    edit.switchChanged(0, false);
    EXPECT_EQ(edit.selectedPlatforms(), QStringList{"sinaweibo"});
    auto* page = screen->authController();
    EXPECT_TRUE(testsupport::waitUntil(
        [page] { return page->webView()->title() == QStringLiteral("授权") && !page->webView()->isLoading(); }));
    page->webView()->evaluateJavaScript(QStringLiteral("document.getElementById('decline').click()"));
    WAIT_UNTIL(screen->authController() == nullptr);
    EXPECT_FALSE(edit.isAuthing());
    EXPECT_EQ(outcome.calls, 0);
    EXPECT_NE(JXSocialBaseViewController::currentWindow(), nullptr);
}

TEST_F(ShareEdit, ASwitchTurnedOnWhileTheLastPageSlidesOutKeepsItsOwnPage)
{
    bindAccount(QStringLiteral("sinaweibo"));
    Outcome outcome;
    auto* screen = openEdit(QStringLiteral("sinaweibo"), outcome);
    ASSERT_NE(screen, nullptr);
    auto& edit = *screen->editView();
    const auto decline = [&] {
        auto* page = screen->authController();
        ASSERT_NE(page, nullptr);
        EXPECT_TRUE(testsupport::waitUntil(
            [page] { return page->webView()->title() == QStringLiteral("授权") && !page->webView()->isLoading(); }));
        page->webView()->evaluateJavaScript(QStringLiteral("document.getElementById('decline').click()"));
        WAIT_UNTIL(!edit.isAuthing());
    };
    tapWhenReachable(driver, switchOf(edit, 1));
    decline();
    // The first page is sliding out when the switch is turned on again.
    edit.switchChanged(1, true);
    EXPECT_TRUE(edit.isAuthing());
    auto* second = screen->authController();
    ASSERT_NE(second, nullptr);
    driver.advance(500ms);
    EXPECT_EQ(screen->authController(), second) << "the first page's slide removed the second page";
    decline();
    WAIT_UNTIL(screen->authController() == nullptr);
    EXPECT_EQ(outcome.calls, 0);
    // The screen still takes switches.
    edit.switchChanged(1, true);
    EXPECT_TRUE(edit.isAuthing());
    EXPECT_NE(screen->authController(), nullptr);
    JXSocialBaseViewController::closeAll();
}

TEST_F(ShareEdit, MailCarriesTheConvertedLinkAndCountsTheOriginalOne)
{
    std::vector<QUrl> opened;
    platform::OtherApps::shared().setOpenerProgram(QStringLiteral("mail-opener"));
    platform::OtherApps::shared().setLauncher([&opened](const QString&, const QStringList& arguments) {
        opened.push_back(QUrl(arguments.value(arguments.size() - 1)));
        return true;
    });
    auto mail = JXSocialShareContent::shareContentWithDescription(
        QStringLiteral("好看 <b>&</b>"), QStringLiteral("http://v.reelix/s/1"), QStringLiteral("我的视频"));
    mail->addDovez(QStringLiteral("dz-1"));
    Outcome outcome;
    JXSocialShareSDK_Internal::shareWithShareType(QStringLiteral("email"), mail, {}, recordInto(outcome));
    WAIT_UNTIL(outcome.calls == 1);
    EXPECT_EQ(outcome.code, 0);
    EXPECT_EQ(outcome.platform, QStringLiteral("email"));
    EXPECT_EQ(mail->url, QStringLiteral("http://v.reelix/s/1"));
    ASSERT_EQ(opened.size(), 1u);
    const QUrlQuery query(opened[0]);
    const QString body = query.queryItemValue(QStringLiteral("body"), QUrl::FullyDecoded);
    EXPECT_EQ(query.queryItemValue(QStringLiteral("subject"), QUrl::FullyDecoded), QStringLiteral("我的视频"));
    EXPECT_TRUE(body.startsWith(QStringLiteral("好看 <b>&</b> http"))) << body.toStdString();
    EXPECT_TRUE(body.contains(QStringLiteral("/social/s/"))) << body.toStdString();
    WAIT_UNTIL(!world.service.journal().entries("/social/api/2.0/share/statistics").empty());
    const auto counted = world.service.journal().entries("/social/api/2.0/share/statistics");
    EXPECT_EQ(counted[0].body.find("dovez"), std::string::npos);
    // The journal lists a request as it arrives; the service records it once it has been handled.
    const auto statisticsRecorded = [&] {
        const auto records = devservice::socialRecords(world.service.service());
        return std::any_of(records.begin(), records.end(),
                           [](const auto& record) { return record.value("kind", "") == "statistics"; });
    };
    WAIT_UNTIL(statisticsRecorded());
    bool recorded = false;
    for (const auto& record : devservice::socialRecords(world.service.service())) {
        if (record.value("kind", "") == "statistics") {
            recorded = true;
            EXPECT_EQ(record.value("media_type", ""), "email");
            EXPECT_EQ(record.value("url", ""), "http://v.reelix/s/1");
        }
    }
    EXPECT_TRUE(recorded);
    WAIT_UNTIL(JXSocialBaseViewController::currentWindow() == nullptr);

    Outcome sms;
    JXSocialShareSDK_Internal::shareWithShareType(QStringLiteral("sms"), content(), {}, recordInto(sms));
    EXPECT_EQ(sms.code, 1);
    EXPECT_EQ(sms.error->code, 1009);
    EXPECT_EQ(sms.error->message, QStringLiteral("当前发送信息功能不可用"));
}

TEST(ShareMailAttachment, GifBytesKeepTheirKindAndEverythingElseGoesAsJpeg)
{
    QImage picture(4, 4, QImage::Format_RGB32);
    picture.fill(Qt::red);
    struct Case {
        QVariant source;
        QString name;
        QString mime;
    };
    const Case cases[] = {
        {QByteArray("GIF89a\x01\x00\x01\x00", 10), "share.gif", "image/gif"},
        {QByteArray("\xFF\xD8\xFF\xE0jpeg", 8), "share.jpg", "image/jpeg"},
        {picture, "share.jpg", "image/jpeg"},
    };
    for (const Case& c : cases) {
        const auto attachment = JXSocialShareLocalMediaViewController::attachmentFor(c.source);
        ASSERT_TRUE(attachment);
        EXPECT_EQ(attachment->fileName, c.name);
        EXPECT_EQ(attachment->mimeType, c.mime);
        EXPECT_FALSE(attachment->data.isEmpty());
    }
    EXPECT_FALSE(JXSocialShareLocalMediaViewController::attachmentFor(QStringLiteral("http://x/y.gif")));
}

TEST_F(ShareEdit, AMailFailureAfterTheMenuHasGoneReachesTheCallerWithoutAnAlert)
{
    platform::OtherApps::shared().setOpenerProgram(QStringLiteral("mail-opener"));
    platform::OtherApps::shared().setLauncher([](const QString&, const QStringList&) { return false; });
    Outcome outcome;
    JXSocialShareSDK_Internal::showShareMenuWithShareContent(content(), QStringList{"email", "copy"}, false,
                                                             {26, false, &watch}, nullptr, recordInto(outcome));
    WAIT_UNTIL(watch.shown == 1);
    tapWhenReachable(driver, driver.findByText(QStringLiteral("邮件")));
    WAIT_UNTIL(outcome.calls == 1);
    EXPECT_EQ(outcome.code, 1);
    EXPECT_EQ(outcome.platform, QStringLiteral("email"));
    EXPECT_EQ(outcome.error->code, 1010);
    EXPECT_EQ(outcome.error->message, QStringLiteral("邮件发送失败"));
    EXPECT_TRUE(ui::AlertController::visibleAlerts().empty());
    WAIT_UNTIL(JXSocialBaseViewController::currentWindow() == nullptr);
    EXPECT_EQ(outcome.calls, 1);
}

TEST_F(ShareEdit, APlaceIsLookedUpAndTheButtonTakesItOffAndOnAgain)
{
    bindAccount(QStringLiteral("sinaweibo"));
    JXSocialConfig::currentConfig().isLocationAvailable = true;
    auto placed = JXSocialShareContent::shareContentWithDescription(QStringLiteral("在这里"),
                                                                    QStringLiteral("http://v.reelix/s/1"), {});
    placed->addLocationInfo(JXSocialLocation{40.05, 116.30});
    Outcome outcome;
    auto* screen = openEdit(QStringLiteral("sinaweibo"), outcome, placed);
    ASSERT_NE(screen, nullptr);
    auto& edit = *screen->editView();
    EXPECT_EQ(edit.locationInfoStatus(), 1);
    auto* place = static_cast<ui::Button*>(edit.viewWithTag(JXSocialShareEditView::kPlaceTag));
    ASSERT_NE(place, nullptr);
    WAIT_UNTIL(edit.geoInfo() == QStringLiteral("北京市海淀区上地十街10号"));
    EXPECT_EQ(place->currentTitle(), QStringLiteral("  北京市海淀区上地十街10号"));
    driver.screenshot(QStringLiteral("social-edit-place"));
    tapWhenReachable(driver, place);
    EXPECT_EQ(edit.locationInfoStatus(), 2);
    EXPECT_EQ(place->currentTitle(), QStringLiteral("  插入位置"));
    tapWhenReachable(driver, place);
    EXPECT_EQ(edit.locationInfoStatus(), 1);
    EXPECT_EQ(place->currentTitle(), QStringLiteral("  北京市海淀区上地十街10号"));
    JXSocialConfig::currentConfig().isLocationAvailable = false;
    JXSocialBaseViewController::closeAll();
}
