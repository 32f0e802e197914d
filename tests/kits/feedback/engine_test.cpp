// The request engine, the client identity and the new-reply check against the local service.
#include "feedback_fixture.h"

#include "kits/feedback/fenn_check_new_feedback.h"
#include "platform/runtime/log.h"
#include "platform/storage/user_defaults.h"

#include <QFile>
#include <QImage>

namespace {

using namespace feedback;
using feedbacktest::FeedbackTest;
using feedbacktest::Recorder;

class FeedbackEngine : public FeedbackTest {};

TEST_F(FeedbackEngine, RegistersFirstAndSendsNothingElseBeforeThat)
{
    Recorder recorder;
    FennEngine::getInstance().requestWithCmd(&recorder, QStringLiteral("gethisbyclient"));
    FennEngine::getInstance().requestWithCmd(&recorder, QStringLiteral("postclientinfo"));
    WAIT_UNTIL(recorder.results.size() == 1);
    EXPECT_EQ(recorder.results[0].value("cmd"), QStringLiteral("postclientinfo"));
    ASSERT_EQ(sent().size(), 1u) << "only the registration goes out";
    const QVariantMap request = sent()[0].json;
    EXPECT_EQ(request.value("pkgname"), QStringLiteral("com.reelix.app"));
    EXPECT_EQ(request.value("sdkvn"), QStringLiteral("1.2"));
    EXPECT_EQ(request.value("os"), QStringLiteral("ios"));
    EXPECT_FALSE(request.contains("uid")) << "the registration carries no user";
    EXPECT_TRUE(model().isRegistered());
    EXPECT_TRUE(QFile::exists(UserAppInfoManager::identityFilePath()));

    // A known identity is renewed silently, and survives a restart.
    FennEngine::getInstance().requestWithCmd(&recorder, QStringLiteral("postclientinfo"));
    WAIT_UNTIL(sent().size() == 2 && FennEngine::getInstance().pendingCount() == 0);
    EXPECT_EQ(recorder.results.size(), 1u);
    const QString appID = *model().appID;
    restartApp();
    EXPECT_EQ(model().appID, appID);
}

TEST_F(FeedbackEngine, AReplyWithoutAppIdKeepsTheIdentity)
{
    registerClient();
    const auto before = model().appID;
    answerWith(R"({"errno":0,"clientid":"x"})");
    Recorder recorder;
    FennEngine::getInstance().requestWithCmd(&recorder, QStringLiteral("postclientinfo"));
    WAIT_UNTIL(FennEngine::getInstance().pendingCount() == 0);
    EXPECT_EQ(model().appID, before);
    restartApp();
    EXPECT_EQ(model().appID, before) << "the file keeps the good identity";
}

TEST_F(FeedbackEngine, MessageCarriesTheHostAppAndDeviceFacts)
{
    registerClient();
    Recorder recorder;
    FennEngine::getInstance().requestWithCmd(&recorder, QStringLiteral("postmsg&offline=0"),
                                             {{"content", QString()}, {"imgUrl", QStringLiteral("http://p/1.jpg")}});
    WAIT_UNTIL(recorder.results.size() == 1);
    const auto posted = sent(QStringLiteral("postmsg"));
    ASSERT_EQ(posted.size(), 1u);
    EXPECT_TRUE(posted[0].query.contains(QStringLiteral("offline=0")));
    const QVariantMap request = posted[0].json;
    EXPECT_FALSE(request.contains("content")) << "an empty text is left out";
    EXPECT_EQ(request.value("screenshot"), QStringLiteral("http://p/1.jpg"));
    EXPECT_EQ(request.value("extend_feedback_channel"), QStringLiteral("1"));
    EXPECT_EQ(request.value("uid"), QStringLiteral("u42"));
    EXPECT_EQ(request.value("korvocuid"), QStringLiteral("cuid-7"));
    EXPECT_EQ(request.value("nettype"), QStringLiteral("WiFi"));
    EXPECT_EQ(request.value("screensize"), QStringLiteral("640*1136"));
    EXPECT_TRUE(request.value("referer").toString().endsWith(QStringLiteral("/feedback/?m=Index&a=g")));
    // The service answers the new thread's id as a number; the screen gets text.
    EXPECT_EQ(recorder.results[0].value("id").typeId(), QMetaType::QString);
    EXPECT_FALSE(recorder.results[0].value("id").toString().isEmpty());

    FennInterface::getInstance().fennInitAppInfo(QStringLiteral("com.reelix.app"), QStringLiteral("312"), std::nullopt,
                                                 QString(), 0, QString(), QString(), QString(), true);
    FennEngine::getInstance().requestWithCmd(&recorder, QStringLiteral("postmsg&offline=0"),
                                             {{"content", QStringLiteral("再来一条")}});
    WAIT_UNTIL(recorder.results.size() == 2);
    const QVariantMap second = sent(QStringLiteral("postmsg")).back().json;
    EXPECT_FALSE(second.contains("extend_feedback_channel"));
    EXPECT_FALSE(second.contains("uid"));
    EXPECT_FALSE(second.contains("referer"));
}

TEST_F(FeedbackEngine, RepliesAreTypedAndFailuresAreSilent)
{
    registerClient();
    Recorder recorder;
    struct Case {
        std::string reply;
        bool delivered;
        QString key;
        QVariant expected;
    };
    const std::vector<Case> cases = {
        {R"({"errno":0,"id":57})", true, "id", QStringLiteral("57")},
        {R"({"errno":0})", true, "id", QVariant()},
        {R"({"errno":1,"id":57})", false, {}, {}},
        {R"({"errno":"0","id":57})", false, {}, {}},
        {R"([1,2])", false, {}, {}},
    };
    for (const Case& c : cases) {
        answerWith(c.reply);
        recorder.results.clear();
        FennEngine::getInstance().requestWithCmd(&recorder, QStringLiteral("postmsg&offline=0"),
                                                 {{"content", QStringLiteral("四个字呢")}});
        WAIT_UNTIL(FennEngine::getInstance().pendingCount() == 0);
        testsupport::processEvents();
        ASSERT_EQ(recorder.results.size(), c.delivered ? 1u : 0u) << c.reply;
        if (c.delivered) {
            EXPECT_EQ(recorder.results[0].value(c.key), c.expected) << c.reply;
        }
    }
    answerWith(R"({"errno":0})");
    recorder.results.clear();
    FennEngine::getInstance().requestWithCmd(&recorder, QStringLiteral("newmsgnotice"));
    FennEngine::getInstance().requestWithCmd(&recorder, QStringLiteral("postimg"),
                                             {{"image", QVariant::fromValue(QImage(8, 8, QImage::Format_RGB32))}});
    WAIT_UNTIL(FennEngine::getInstance().pendingCount() == 0);
    testsupport::processEvents();
    ASSERT_EQ(recorder.results.size(), 1u) << "an upload without an address is a failed upload";
    EXPECT_EQ(recorder.results[0].value("newmsg"), qint64(0));
}

TEST_F(FeedbackEngine, LogsNeitherIdentityNorCipherText)
{
    QStringList lines;
    platform::setLogLevel(platform::LogLevel::Debug);
    platform::setLogSink([&](platform::LogLevel, const char*, const QString& message) { lines << message; });
    registerClient();
    Recorder recorder;
    FennEngine::getInstance().requestWithCmd(&recorder, QStringLiteral("gethisbyclient"));
    WAIT_UNTIL(recorder.results.size() == 1);
    platform::setLogSink({});
    platform::setLogLevel(platform::LogLevel::Info);
    const QString all = lines.join(u'\n');
    EXPECT_TRUE(all.contains(QStringLiteral("gethisbyclient")));
    EXPECT_FALSE(all.contains(*model().appID));
    EXPECT_FALSE(all.contains(*model().clientID));
    EXPECT_FALSE(all.contains(QStringLiteral("sdk_encrypt")));
}

/// Hears the new-reply check.
class Badge final : public NewFeedbackDelegate {
public:
    void notifyHasNewFeedback(bool hasNew) override { answers.push_back(hasNew); }
    std::vector<bool> answers;
};

TEST_F(FeedbackEngine, NewReplyCheck)
{
    Badge badge;
    FennCheckNewFeedback checker(&badge);
    checker.requestHasNewFeedback(QStringLiteral("u&1=2"));
    ASSERT_EQ(badge.answers, std::vector<bool>{false}) << "no identity yet: no at once";

    registerClient();
    (void)platform::UserDefaults::standard().setValue(QLatin1String(FennCheckNewFeedback::SwitchKey), qint64(1000));
    checker.requestHasNewFeedback(QStringLiteral("u&1=2"));
    EXPECT_EQ(badge.answers.size(), 2u);
    EXPECT_EQ(service.journal().count("/feedback/"), 1u) << "switched off: nothing sent";

    (void)platform::UserDefaults::standard().setValue(QLatin1String(FennCheckNewFeedback::SwitchKey), qint64(999));
    checker.requestHasNewFeedback(QStringLiteral("u&1=2"));
    WAIT_UNTIL(badge.answers.size() == 3);
    EXPECT_FALSE(badge.answers.back());
    const auto checks = service.journal().entries("/feedback/");
    EXPECT_EQ(checks.back().method, "GET");
    EXPECT_NE(checks.back().query.find("uid=u%261%3D2&os=ios"), std::string::npos) << checks.back().query;

    // A thread with a staff reply makes the answer yes.
    Recorder recorder;
    FennEngine::getInstance().requestWithCmd(&recorder, QStringLiteral("postmsg&offline=0"),
                                             {{"content", QStringLiteral("视频打不开")}});
    WAIT_UNTIL(recorder.results.size() == 1);
    ASSERT_TRUE(devservice::postFeedbackStaffReply(
        service.service(), recorder.results[0].value("id").toString().toLongLong(), "请升级到最新版本"));
    checker.requestHasNewFeedback(std::nullopt);
    WAIT_UNTIL(badge.answers.size() == 4);
    EXPECT_TRUE(badge.answers.back());

    struct Case {
        const char* body;
        bool expected;
    };
    for (const Case& c : {Case{R"({"errno":0,"newmsg":1})", true}, Case{R"({"errno":0,"newmsg":2})", false},
                          Case{R"({"errno":1,"newmsg":1})", false}, Case{"nonsense", false}}) {
        EXPECT_EQ(FennCheckNewFeedback::answerFor(c.body), c.expected) << c.body;
    }

    // A checker that is gone hears nothing, and nothing reaches a delegate that is gone.
    {
        Badge gone;
        auto shortLived = std::make_unique<FennCheckNewFeedback>(&gone);
        shortLived->requestHasNewFeedback(std::nullopt);
    }
    checker.requestHasNewFeedback(std::nullopt);
    WAIT_UNTIL(badge.answers.size() == 5);
}

} // namespace

namespace {

using namespace feedback;

class FeedbackTheme : public feedbacktest::FeedbackTest {};

TEST_F(FeedbackTheme, ColoursReplaceDefaultsAndInitResetsAllButTheList)
{
    const ui::Color dark = ui::Color::hex(QStringLiteral("#2b2b38"));
    FennInterface::getInstance().setRootBgColor(dark, std::nullopt, std::nullopt, std::nullopt, std::nullopt, dark,
                                                std::nullopt, std::nullopt, std::nullopt, std::nullopt, dark,
                                                ui::Color::white());
    EXPECT_EQ(model().rootBgColor, dark);
    EXPECT_EQ(model().titleControlHoverColor, (ui::Color{0, 0.463, 0.851, 1})) << "none keeps the default";
    FennInterface::getInstance().setTitleLabelFont(ui::Font::boldSystem(18), std::nullopt);
    EXPECT_EQ(model().titleLabelFont, ui::Font::boldSystem(18));

    FennInterface::getInstance().fennInitAppInfo(QStringLiteral("com.reelix.app"), QStringLiteral("313"), std::nullopt,
                                                 QString(), 1, QString(), QString(), QString(), false);
    EXPECT_EQ(model().rootBgColor, ui::Color::white());
    EXPECT_EQ(model().inputTextBgColor, ui::Color::white());
    EXPECT_EQ(model().titleLabelFont, ui::Font::system(19));
    EXPECT_EQ(model().listBgColor, dark) << "the list colours survive";
    EXPECT_EQ(model().listTextColor, ui::Color::white());
    EXPECT_FALSE(model().isTranslucentFlag);
    EXPECT_FALSE(model().userID);
}

} // namespace
