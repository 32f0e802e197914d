// The name and the avatar of the personal page's header, tapped as a user does: one's own page opens the nickname
// popup and the avatar sheet; another user's page opens neither.

#include "core/account/jx_user.h"
#include "core/feed/feed_world.h"
#include "screens/feed/feed_screens.h"
#include "screens/feed/personal_header_view.h"
#include "screens/feed/personal_page_view_controller.h"
#include "screens/settings/nickname_modification_helper.h"
#include "screens/shell/ui_manage.h"

#include "platform/ui/alert_controller.h"
#include "platform/ui/button.h"
#include "platform/ui/label.h"
#include "platform/ui/navigation_controller.h"
#include "platform/ui/text_field.h"
#include "platform/ui/window.h"
#include "support/ui_driver.h"

#include <QUrlQuery>

namespace {

class PersonalHeaderTaps : public FeedTest {
protected:
    PersonalHeaderTaps() { installFeedScreens(); }
    ~PersonalHeaderTaps() override
    {
        for (auto* alert : ui::AlertController::visibleAlerts()) {
            alert->choose(0);
        }
        driver.window().setRootViewController(nullptr);
        navigation.reset();
    }

    PersonalHeaderView* showPage(const QString& uk)
    {
        auto page = std::make_unique<PersonalPageViewController>();
        page->setUk(uk);
        navigation = std::make_unique<ui::NavigationController>(std::move(page));
        driver.window().setRootViewController(navigation.get());
        UIManage::sharedUIManage().setRootViewController(navigation.get());
        driver.settle();
        auto& shown = static_cast<PersonalPageViewController&>(*navigation->rootViewController());
        // The header takes touches once the first page has replaced the loading view.
        EXPECT_TRUE(testsupport::waitUntil([&] {
            driver.settle();
            return shown.personalHeaderView() != nullptr && !shown.refreshReloading() &&
                   driver.findByText(QStringLiteral("加载中...")) == nullptr;
        }));
        return shown.personalHeaderView();
    }

    /// The nickname popup shown in the window, if any.
    NicknameView* popup() const
    {
        const auto found = driver.findAll([](ui::View* view) {
            auto* nickname = dynamic_cast<NicknameView*>(view);
            return nickname && nickname->isShown();
        });
        return found.empty() ? nullptr : static_cast<NicknameView*>(found.front());
    }

    QString sentNickname()
    {
        const auto sent = journal().entries("/reelix/nickname/update");
        if (sent.empty()) {
            return {};
        }
        const QString query = QString::fromStdString(sent.back().query + "&" + sent.back().body);
        return QUrlQuery(query).queryItemValue(QStringLiteral("nickname"), QUrl::FullyDecoded);
    }

    testsupport::UiDriver driver{false, {320, 568}};
    std::unique_ptr<ui::NavigationController> navigation;
};

TEST_F(PersonalHeaderTaps, TheOwnNameOpensTheNicknamePopupAndANewNameShowsInTheHeader)
{
    const QString uk = logIn();
    PersonalHeaderView* header = showPage(uk);
    ASSERT_NE(header, nullptr);
    const QString before = header->userNameBtn()->title(ui::StateNormal);
    ASSERT_EQ(popup(), nullptr);

    driver.tap(header->userNameBtn());
    driver.advance(std::chrono::milliseconds(300)); // the popup fades in before it takes touches
    NicknameView* shown = popup();
    ASSERT_NE(shown, nullptr);
    EXPECT_EQ(shown->nickName(), JXUser::nickName().value_or(QString()));

    auto* field = dynamic_cast<ui::TextInput*>(driver.findByText(shown->nickName()));
    ASSERT_NE(field, nullptr);
    driver.tap(field);
    field->setText(QString());
    driver.type(QStringLiteral("newname"));
    driver.tap(driver.findByText(QStringLiteral("确定")));
    WAIT_UNTIL((driver.settle(), header->userNameBtn()->title(ui::StateNormal) == QStringLiteral("newname")));
    EXPECT_NE(before, QStringLiteral("newname"));
    EXPECT_EQ(sentNickname(), QStringLiteral("newname"));
    EXPECT_EQ(popup(), nullptr);
}

TEST_F(PersonalHeaderTaps, TheOwnAvatarOpensTheAvatarSheetAndCancelClosesIt)
{
    const QString uk = logIn();
    PersonalHeaderView* header = showPage(uk);
    ASSERT_NE(header, nullptr);
    ASSERT_TRUE(ui::AlertController::visibleAlerts().empty());

    driver.tap(header->headerBtn());
    ASSERT_TRUE(testsupport::waitUntil([] { return ui::AlertController::visibleAlerts().size() == 1; }));
    ui::AlertController* sheet = ui::AlertController::visibleAlerts().front();
    QStringList titles;
    for (const auto& action : sheet->actions()) {
        titles << action.title;
    }
    EXPECT_EQ(titles, (QStringList{QStringLiteral("拍照"), QStringLiteral("从相册中选取"), QStringLiteral("取消")}));
    driver.screenshot(QStringLiteral("personal-avatar-sheet"));
    sheet->choose(2);
    WAIT_UNTIL(ui::AlertController::visibleAlerts().empty());
}

TEST_F(PersonalHeaderTaps, AnotherUsersNameAndAvatarOpenNothing)
{
    logIn();
    PersonalHeaderView* header = showPage(otherUser("bob"));
    ASSERT_NE(header, nullptr);
    driver.tap(header->userNameBtn());
    driver.tap(header->headerBtn());
    driver.advance(std::chrono::milliseconds(300));
    EXPECT_EQ(popup(), nullptr);
    EXPECT_TRUE(ui::AlertController::visibleAlerts().empty());
}

} // namespace
