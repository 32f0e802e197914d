#include "settings_fixture.h"

#include "core/account/jx_user.h"
#include "screens/settings/nickname_modification_helper.h"

#include "platform/ui/text_field.h"
#include "platform/ui/view_controller.h"
#include "platform/ui/window.h"
#include "support/wait.h"

#include <QUrlQuery>

namespace {

const std::string UpdatePath = "/reelix/nickname/update";

class Nickname : public SettingsTest {
protected:
    Nickname()
    {
        show(std::make_unique<ui::ViewController>());
        logIn();
    }

    void run(const QString& oldName = QStringLiteral("old"))
    {
        helper.modifyWithViewController(
            nullptr, oldName, [this](bool updated, const QString& name) { outcomes.emplace_back(updated, name); });
        driver.advance(std::chrono::milliseconds(300)); // touches wait for the fade-in
    }

    /// Types into the popup's field and confirms, as the user does.
    void submit(const QString& name)
    {
        auto* field = driver.findByText(helper.view()->nickName());
        ASSERT_NE(field, nullptr);
        driver.tap(field);
        dynamic_cast<ui::TextInput*>(field)->setText(QString());
        driver.type(name);
        driver.tap(driver.findByText(QStringLiteral("确定")));
        driver.settle();
    }

    QString sentName()
    {
        const auto sent = service.journal().entries(UpdatePath);
        if (sent.empty()) {
            return {};
        }
        const QString query = QString::fromStdString(sent.back().query + "&" + sent.back().body);
        return QUrlQuery(query).queryItemValue(QStringLiteral("nickname"), QUrl::FullyDecoded);
    }

    NicknameModificationHelper helper;
    std::vector<std::pair<bool, QString>> outcomes;
};

} // namespace

TEST_F(Nickname, LocalChecksRefuseWithoutSending)
{
    run();
    ASSERT_TRUE(helper.view()->isShown());
    EXPECT_EQ(helper.view()->nickName(), QStringLiteral("old"));
    const struct {
        QString name;
        QString message;
    } cases[] = {
        {QStringLiteral("abcdefghijklmno"), QStringLiteral("昵称不能超过7个汉字或14个字母")},
        {QStringLiteral("一二三四五六七八"), QStringLiteral("昵称不能超过7个汉字或14个字母")},
        {QStringLiteral("   \t "), QStringLiteral("昵称不能为空")},
        {QStringLiteral("hi\U0001F600"), QStringLiteral("昵称不能包含表情符号")},
    };
    for (const auto& entry : cases) {
        helper.nickNameAction(entry.name);
        EXPECT_EQ(helper.view()->error(), entry.message) << entry.name.toStdString();
    }
    pause();
    EXPECT_EQ(service.journal().count(UpdatePath), 0u);
    EXPECT_TRUE(outcomes.empty());
    EXPECT_TRUE(helper.view()->isShown());
}

TEST_F(Nickname, TheTrimmedNameIsSentAndReported)
{
    run();
    submit(QStringLiteral("  abcdefghijklmn  "));
    WAIT_UNTIL(!outcomes.empty());
    EXPECT_EQ(outcomes[0], (std::pair<bool, QString>{true, QStringLiteral("abcdefghijklmn")}));
    EXPECT_EQ(sentName(), QStringLiteral("abcdefghijklmn"));
    EXPECT_FALSE(helper.view()->isShown());
    EXPECT_EQ(JXUser::nickName(), QStringLiteral("abcdefghijklmn"));
    WAIT_UNTIL(driver.findByText(QStringLiteral("昵称修改成功")) != nullptr);
}

TEST_F(Nickname, ARefusalStaysInTheOpenPopupAndCancelReportsNothing)
{
    run();
    service.faults().add({.path = UpdatePath, .errnoValue = NicknameModificationHelper::ErrorNameTaken});
    helper.nickNameAction(QStringLiteral("taken"));
    WAIT_UNTIL(!outcomes.empty());
    EXPECT_EQ(outcomes[0], (std::pair<bool, QString>{false, QStringLiteral("taken")}));
    EXPECT_EQ(helper.view()->error(), QStringLiteral("昵称已被占用，请换一个"));
    EXPECT_TRUE(helper.view()->isShown());

    driver.tap(driver.findByText(QStringLiteral("取消")));
    driver.settle();
    EXPECT_FALSE(helper.view()->isShown());
    EXPECT_EQ(outcomes.size(), 1u);

    // The same popup comes back with the new old name and no message.
    auto* popup = helper.view();
    run(QStringLiteral("again"));
    EXPECT_EQ(helper.view(), popup);
    EXPECT_EQ(helper.view()->nickName(), QStringLiteral("again"));
    EXPECT_TRUE(helper.view()->error().isEmpty());
}
