#include "screens/common/share_manage.h"
#include "screens/common/share_sheet.h"

#include "kits/social/login/jx_social_base_view_controller.h"
#include "kits/social/login/jx_social_user_vector.h"
#include "kits/social/share/jx_social_share_edit_view_controller.h"
#include "kits/social/share/jx_social_share_sdk.h"
#include "kits/social/social_fixture.h"
#include "kits/social/social_ui_fixture.h"

#include "core/data/video_creation_file_model.h"
#include "core/usage/log_manage.h"
#include "devservice/core/router.h"
#include "platform/device/pasteboard.h"
#include "platform/net/reachability.h"
#include "support/app_world.h"
#include "support/ui_driver.h"
#include "support/wait.h"

#include <httplib.h>

#include <gtest/gtest.h>

using namespace std::chrono_literals;

namespace {

std::shared_ptr<VideoModel> video(const QString& link, const QString& desc = QStringLiteral("海边的一天"))
{
    auto model = std::make_shared<VideoModel>();
    model->videoID = QStringLiteral("901");
    model->shorturl = link;
    model->desc = desc;
    model->coverDlink = QStringLiteral("http://127.0.0.1:1/cover/901.jpg");
    return model;
}

class ShareSheetTest : public ::testing::Test {
protected:
    ShareSheetTest()
    {
        qputenv("REELIX_KEYCHAIN", "file");
        platform::Reachability::shared().setOverride(platform::NetworkStatus::ViaWiFi);
        ShareManage::registerShareSDK();
    }
    ~ShareSheetTest() override { ShareManage::destroy(); }

    /// Opens the sheet and waits until its panel has come to rest, however long that takes on a busy machine.
    void open(std::shared_ptr<VideoModel> model)
    {
        ShareSheet::showWithVideo(std::move(model));
        EXPECT_TRUE(testsupport::waitUntil([] { return ShareSheet::current() && ShareSheet::current()->isShown(); }));
        driver.settle();
    }

    /// The sources the sheet counted, as the usage log holds them.
    static QStringList countedShares()
    {
        const QVariantMap counted =
            LogManage::sharedLogManage().records().value(QString::fromLatin1(ZQLog_Video_Share)).toMap();
        return counted.keys();
    }

    testsupport::AppWorld world;
    testsupport::UiDriver driver;
};

} // namespace

TEST_F(ShareSheetTest, ContentFollowsTheRoadOfThePlatform)
{
    struct Case {
        QString key;
        QString desc;
        QString title;
        QString description;
    };
    const QString fallback = ShareSheet::shareText(*video({}, {}));
    EXPECT_FALSE(fallback.isEmpty());
    const Case cases[] = {
        {"weixin_session", "海边", "海边", ""},
        {"copy", "", fallback, ""},
        {"sinaweibo", "海边", "", "海边"},
        {"renren", "  ", "", fallback},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.key.toStdString());
        const auto content = ShareSheet::contentFor(c.key, *video(QStringLiteral("http://s/1"), c.desc));
        EXPECT_EQ(content->title, c.title);
        EXPECT_EQ(content->description, c.description);
        EXPECT_EQ(content->url, QStringLiteral("http://s/1"));
        EXPECT_EQ(content->lastSourceImage().toString(), QStringLiteral("http://127.0.0.1:1/cover/901.jpg"));
        EXPECT_TRUE(content->lastImage().value(QStringLiteral("thumb_image")).value<QImage>().isNull());
    }
}

TEST_F(ShareSheetTest, CopyPutsTheVideosLinkOnTheClipboard)
{
    open(video(QStringLiteral("http://127.0.0.1:8650/reelix/s/901")));
    driver.screenshot(QStringLiteral("share-sheet"));
    socialtest::tapWhenReachable(driver, driver.findByText(QStringLiteral("复制链接")));
    WAIT_UNTIL(ShareSheet::current() == nullptr);
    WAIT_UNTIL(platform::Pasteboard::general().url() == QUrl(QStringLiteral("http://127.0.0.1:8650/reelix/s/901")));
    EXPECT_EQ(social::JXSocialBaseViewController::currentWindow(), nullptr);
    EXPECT_EQ(countedShares(), QStringList{QStringLiteral("source=copy")});
}

TEST_F(ShareSheetTest, AVideoWithoutALinkAsksTheServiceFirstAndATapBesideThePanelCancels)
{
    world.service.router().add(devservice::ServiceGroup::Video, "POST", "/reelix/info",
                               [](const httplib::Request&, httplib::Response& response) {
                                   response.set_content(
                                       R"({"errno":0,"video_list":[{"video_id":"901","shorturl":"http://v/s/901"}]})",
                                       "application/json");
                               });
    world.service.router().add(devservice::ServiceGroup::Video, "GET", "/reelix/info",
                               [](const httplib::Request&, httplib::Response& response) {
                                   response.set_content(
                                       R"({"errno":0,"video_list":[{"video_id":"901","shorturl":"http://v/s/901"}]})",
                                       "application/json");
                               });
    open(video({}));
    socialtest::tapWhenReachable(driver, driver.findByText(QStringLiteral("复制链接")));
    WAIT_UNTIL(platform::Pasteboard::general().url() == QUrl(QStringLiteral("http://v/s/901")));

    open(video({}));
    socialtest::tapWhenReachable(driver, ui::Point{180, 80}, ShareSheet::current()->view());
    WAIT_UNTIL(ShareSheet::current() == nullptr);
    EXPECT_EQ(social::JXSocialBaseViewController::currentWindow(), nullptr);
}

TEST_F(ShareSheetTest, SinaWeiboGoesThroughTheEditScreenToTheService)
{
    socialtest::bindAccount(QStringLiteral("sinaweibo"));
    for (const char* path : {"/social/api/2.0/share_batch", "/social/api/2.0/share_batch/upload"}) {
        world.service.router().add(devservice::ServiceGroup::Social, "POST", path,
                                   [](const httplib::Request&, httplib::Response& response) {
                                       response.set_content(R"({"success":"sinaweibo"})", "application/json");
                                   });
    }
    open(video(QStringLiteral("http://127.0.0.1:8650/reelix/s/901")));
    socialtest::tapWhenReachable(driver, driver.findByText(QStringLiteral("新浪微博")));
    WAIT_UNTIL(social::JXSocialBaseViewController::currentWindow() != nullptr);
    driver.advance(500ms);
    auto* edit = dynamic_cast<social::JXSocialShareEditViewController*>(
        social::JXSocialBaseViewController::currentWindow()->root());
    ASSERT_NE(edit, nullptr);
    EXPECT_EQ(edit->editView()->selectedPlatforms(), QStringList{"sinaweibo"});
    driver.screenshot(QStringLiteral("share-sheet-edit"));
    socialtest::tapWhenReachable(driver, driver.findByText(QStringLiteral("分享")));
    WAIT_UNTIL(social::JXSocialBaseViewController::currentWindow() == nullptr);
    const auto sent = world.service.journal().entries("/social/api/2.0/share_batch");
    ASSERT_EQ(sent.size(), 1u);
}
