#include "platform/runtime/registry.h"
#include "platform/storage/atomic_file.h"
#include "platform/storage/sandbox.h"
#include "platform/storage/user_defaults.h"

#include "support/sandbox.h"

#include <QDateTime>
#include <QFile>
#include <QTimeZone>

#include <gtest/gtest.h>

#include <limits>
#include <thread>
#include <vector>

using namespace platform;
using testsupport::TemporaryFolder;

namespace {

std::unique_ptr<UserDefaults> openAt(const QString& path)
{
    auto opened = UserDefaults::open(path);
    EXPECT_TRUE(opened.ok()) << (opened.ok() ? "" : opened.error().message.toStdString());
    return opened.ok() ? std::move(opened.value()) : UserDefaults::inMemory();
}

} // namespace

TEST(UserDefaults, TrickyValuesSurviveARestart)
{
    TemporaryFolder folder;
    const QString path = folder.file("defaults.sqlite");
    const QDateTime date = QDateTime::fromMSecsSinceEpoch(1419984000123, QTimeZone::utc());
    const QVariantMap values{{"null", QVariant::fromValue(nullptr)},
                             {"empty", QString()},
                             {"five", 5},
                             {"fiveText", "5"},
                             {"u64", QVariant::fromValue(std::numeric_limits<quint64>::max())},
                             {"yes", true},
                             {"real", 0.1},
                             {"date", date},
                             {"data", QByteArray("\0\xff", 2)},
                             {"nested", QVariantMap{{"user", QVariantList{QVariantMap{{"n", 1}}, "x"}}}}};
    {
        auto defaults = openAt(path);
        for (auto it = values.cbegin(); it != values.cend(); ++it) {
            ASSERT_TRUE(defaults->setValue(it.key(), it.value()).ok()) << it.key().toStdString();
        }
        ASSERT_TRUE(defaults->setValue("gone", 1).ok());
        ASSERT_TRUE(defaults->setValue("gone", QVariant()).ok());
    }
    auto defaults = openAt(path);
    EXPECT_FALSE(defaults->recoveredFromDamage());
    EXPECT_FALSE(defaults->value("absent").isValid());
    EXPECT_FALSE(defaults->contains("gone"));
    EXPECT_EQ(defaults->value("null").metaType().id(), QMetaType::Nullptr);
    EXPECT_EQ(defaults->value("empty").metaType().id(), QMetaType::QString);
    EXPECT_EQ(defaults->value("five").metaType().id(), QMetaType::LongLong);
    EXPECT_EQ(defaults->value("fiveText").metaType().id(), QMetaType::QString);
    EXPECT_EQ(defaults->value("u64").toULongLong(), std::numeric_limits<quint64>::max());
    EXPECT_EQ(defaults->value("date").toDateTime(), date);
    EXPECT_EQ(defaults->value("data").toByteArray(), QByteArray("\0\xff", 2));
    EXPECT_EQ(defaults->value("nested"), values.value("nested"));
    EXPECT_EQ(defaults->keys().size(), values.size());
    EXPECT_TRUE(defaults->boolValue("yes"));
    EXPECT_TRUE(defaults->boolValue("absent", true));
    EXPECT_EQ(defaults->integerValue("absent", 1), 1);
    EXPECT_EQ(defaults->stringValue("five"), QString());
    EXPECT_FALSE(defaults->setValue("url", QVariant::fromValue(std::vector<int>{})).ok());
}

TEST(UserDefaults, ConcurrentWritersLoseNothing)
{
    TemporaryFolder folder;
    const QString path = folder.file("defaults.sqlite");
    constexpr int threads = 8;
    constexpr int perThread = 50;
    {
        auto defaults = openAt(path);
        std::vector<std::thread> writers;
        for (int t = 0; t < threads; ++t) {
            writers.emplace_back([&, t] {
                for (int n = 0; n < perThread; ++n) {
                    EXPECT_TRUE(defaults->setValue(QStringLiteral("k%1.%2").arg(t).arg(n), n).ok());
                    defaults->value(QStringLiteral("k%1.%2").arg((t + 1) % threads).arg(n));
                }
            });
        }
        for (auto& writer : writers) {
            writer.join();
        }
    }
    auto defaults = openAt(path);
    EXPECT_EQ(defaults->keys().size(), threads * perThread);
    EXPECT_EQ(defaults->integerValue("k7.49"), 49);
}

TEST(UserDefaults, DamagedStoreIsSetAsideAndReported)
{
    TemporaryFolder folder;
    const QString path = folder.file("defaults.sqlite");
    ASSERT_TRUE(writeFileAtomically(path, QByteArray(8192, 'g')).ok());
    auto defaults = openAt(path);
    EXPECT_TRUE(defaults->recoveredFromDamage());
    EXPECT_TRUE(QFile::exists(path + ".damaged"));
    EXPECT_TRUE(defaults->keys().isEmpty());
    ASSERT_TRUE(defaults->setValue("after", 1).ok());
    defaults.reset();
    EXPECT_EQ(openAt(path)->integerValue("after"), 1);
}

TEST(UserDefaults, StandardDefaultsLiveInTheCurrentSandbox)
{
    TemporaryFolder folder;
    {
        Registry registry;
        Sandbox::setCurrent(Sandbox::open(folder.file("data")).value());
        ASSERT_TRUE(UserDefaults::standard().setValue("ZQSettingWifiCreate", false).ok());
    }
    Registry registry;
    Sandbox::setCurrent(Sandbox::open(folder.file("data")).value());
    EXPECT_EQ(UserDefaults::standard().value("ZQSettingWifiCreate"), QVariant(false));
    EXPECT_TRUE(QFile::exists(folder.file("data/Library/Preferences/defaults.sqlite")));
}
