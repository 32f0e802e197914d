#include "platform/runtime/log.h"
#include "platform/runtime/registry.h"
#include "platform/storage/atomic_file.h"
#include "platform/storage/bundle.h"
#include "platform/storage/deployment.h"
#include "platform/storage/property_list.h"
#include "platform/storage/sandbox.h"

#include "support/sandbox.h"

#include <QDir>
#include <QUrl>

#include <gtest/gtest.h>

using namespace platform;
using testsupport::TemporaryFolder;

namespace {

// A small resource folder of our own, so the tests do not depend on the shipped values.
class Resources : public testing::Test {
protected:
    void SetUp() override
    {
        QDir().mkpath(folder.file("strings/zh-Hans"));
        ASSERT_TRUE(
            writePropertyListFile(folder.file("Info.plist"), QVariantMap{{"CFBundleIdentifier", "com.example.test"},
                                                                         {"CFBundleName", "Example"},
                                                                         {"CFBundleShortVersionString", "2.1.0"},
                                                                         {"CFBundleVersion", "42"}})
                .ok());
        ASSERT_TRUE(writeFileAtomically(folder.file("Channel"), " 1009\r\n").ok());
        // The table is the union of the folder's files.
        ASSERT_TRUE(
            writeFileAtomically(folder.file("strings/zh-Hans/common.json"), R"({"Common_Cancel":"取消"})").ok());
        ASSERT_TRUE(writeFileAtomically(folder.file("strings/zh-Hans/other.json"), R"({"Empty":""})").ok());
    }

    TemporaryFolder folder;
};

} // namespace

TEST_F(Resources, InfoFactsChannelAndResourcePaths)
{
    Bundle bundle(folder.path());
    EXPECT_EQ(bundle.identifier(), "com.example.test");
    EXPECT_EQ(bundle.displayName(), "Example") << "falls back to CFBundleName";
    EXPECT_EQ(bundle.shortVersion(), "2.1.0");
    EXPECT_EQ(bundle.buildVersion(), "42");
    EXPECT_FALSE(bundle.infoValue("CFBundleIcons").isValid());
    EXPECT_EQ(bundle.channel().value(), "1009");
    EXPECT_EQ(bundle.pathForResource("strings/zh-Hans/common.json").value(),
              folder.file("strings/zh-Hans/common.json"));
    EXPECT_FALSE(bundle.pathForResource("../Info.plist").ok());

    TemporaryFolder empty;
    EXPECT_EQ(Bundle(empty.path()).channel().error().code, static_cast<int>(StorageError::NotFound));
}

TEST_F(Resources, MissingStringsAreEmptyAndCountedInStrictMode)
{
    Bundle bundle(folder.path());
    int errors = 0;
    setLogSink([&](LogLevel level, const char*, const QString&) { errors += level == LogLevel::Error; });
    Bundle::setStrictStrings(false);
    Bundle::resetMissingStringCount();
    EXPECT_EQ(bundle.localizedString("Common_Cancel"), QString::fromUtf8("取消"));
    EXPECT_EQ(bundle.localizedString("Nowhere"), QString());
    EXPECT_EQ(Bundle::missingStringCount(), 0);

    Bundle::setStrictStrings(true);
    EXPECT_EQ(bundle.localizedString("Empty"), QString());
    EXPECT_EQ(Bundle::missingStringCount(), 0) << "an empty text is a text";
    EXPECT_EQ(bundle.localizedString("Nowhere"), QString());
    EXPECT_EQ(Bundle::missingStringCount(), 1);
    EXPECT_EQ(errors, 1);
    Bundle::setStrictStrings(false);
    Bundle::resetMissingStringCount();
    setLogSink({});
}

TEST_F(Resources, DeploymentOverridesAndServiceBase)
{
    ASSERT_TRUE(writeFileAtomically(folder.file("deployment.json"), R"({
        "hosts": {"cloud.web": "http://127.0.0.1:8650", "feedback": "http://127.0.0.1:8650/fb/root?x=1"},
        "values": {"cloud.signingKey": "base-key", "statistics.appKey": "7fb02a18c4"},
        "extraCaFile": ""})")
                    .ok());
    ASSERT_TRUE(writeFileAtomically(folder.file("override.json"),
                                    R"({"values": {"cloud.signingKey": "local-key"}, "extraCaFile": "ca.pem"})")
                    .ok());
    Deployment deployment;
    ASSERT_TRUE(deployment.merge(folder.file("deployment.json"), true).ok());
    ASSERT_TRUE(deployment.merge(folder.file("override.json"), false).ok());
    EXPECT_TRUE(deployment.merge(folder.file("no-override.json"), false).ok());
    EXPECT_FALSE(deployment.merge(folder.file("no-base.json"), true).ok());
    EXPECT_EQ(deployment.value("cloud.signingKey"), "local-key");
    EXPECT_EQ(deployment.value("statistics.appKey"), "7fb02a18c4");
    EXPECT_EQ(deployment.extraCaFile(), folder.file("ca.pem"));

    // An override loses its bad entries alone, each named in the log; the values beneath them stay.
    QStringList warnings;
    setLogSink([&](LogLevel level, const char*, const QString& text) {
        if (level == LogLevel::Warning) {
            warnings << text;
        }
    });
    ASSERT_TRUE(writeFileAtomically(folder.file("bad.json"), R"({
        "values": {"cloud.signingKey": "", "statistics.appKey": 7, "usage.logKey": "taken"},
        "hosts": {"x": "file:///etc", "cloud.web": "", "feedback": 5}, "extraCaFile": []})")
                    .ok());
    EXPECT_TRUE(deployment.merge(folder.file("bad.json"), false).ok());
    setLogSink({});
    EXPECT_EQ(deployment.value("cloud.signingKey"), "local-key");
    EXPECT_EQ(deployment.value("statistics.appKey"), "7fb02a18c4");
    EXPECT_EQ(deployment.value("usage.logKey"), "taken");
    EXPECT_FALSE(deployment.hasHost("x"));
    EXPECT_EQ(deployment.host("cloud.web"), "http://127.0.0.1:8650");
    EXPECT_EQ(deployment.extraCaFile(), folder.file("ca.pem"));
    ASSERT_EQ(warnings.size(), 6) << warnings.join('\n').toStdString();
    for (const char* key : {"cloud.signingKey", "statistics.appKey", "x", "cloud.web", "feedback", "extraCaFile"}) {
        EXPECT_EQ(warnings.filter(QStringLiteral("\"%1\"").arg(key)).size(), 1) << key;
    }
    EXPECT_TRUE(warnings.filter("taken").isEmpty()) << "values are never logged";
    // The base is refused whole, and a file that is no JSON object changes nothing.
    EXPECT_FALSE(Deployment().merge(folder.file("bad.json"), true).ok());
    ASSERT_TRUE(writeFileAtomically(folder.file("worse.json"), "{").ok());
    EXPECT_FALSE(deployment.merge(folder.file("worse.json"), false).ok());
    EXPECT_EQ(deployment.value("usage.logKey"), "taken");

    // A host that an override names keeps its address when every host is pointed at one base.
    ASSERT_TRUE(writeFileAtomically(folder.file("one-host.json"),
                                    R"({"hosts": {"passport": "https://login.example.test:8443/p"}})")
                    .ok());
    ASSERT_TRUE(deployment.merge(folder.file("one-host.json"), false).ok());
    ASSERT_TRUE(deployment.setServiceBase(QUrl("https://[::1]:9443/base/")).ok());
    EXPECT_EQ(deployment.host("cloud.web"), "https://[::1]:9443/base");
    EXPECT_EQ(deployment.host("feedback"), "https://[::1]:9443/base/fb/root?x=1");
    EXPECT_EQ(deployment.host("passport"), "https://login.example.test:8443/p");
    EXPECT_FALSE(deployment.setServiceBase(QUrl("ftp://127.0.0.1")).ok());
    EXPECT_FALSE(deployment.setServiceBase(QUrl("not a url")).ok());
    EXPECT_EQ(deployment.host("unknown"), QString());
}

TEST(ShippedResources, AreCompleteAndPointAtLoopbackOnly)
{
    const QString path = Bundle::findResourcePath();
    Bundle bundle(path);
    EXPECT_FALSE(bundle.identifier().isEmpty()) << path.toStdString();
    EXPECT_FALSE(bundle.shortVersion().isEmpty());
    EXPECT_FALSE(bundle.buildVersion().isEmpty());
    EXPECT_FALSE(bundle.displayName().isEmpty());
    EXPECT_FALSE(bundle.channel().value().isEmpty());
    EXPECT_FALSE(bundle.localizedString("Common_Cancel").isEmpty());

    Deployment deployment;
    ASSERT_TRUE(deployment.merge(path + "/deployment.json", true).ok());
    ASSERT_FALSE(deployment.hostNames().isEmpty());
    for (const QString& name : deployment.hostNames()) {
        const QString host = QUrl(deployment.host(name)).host();
        EXPECT_TRUE(host == "127.0.0.1" || host == "::1") << name.toStdString() << " " << host.toStdString();
    }
    EXPECT_EQ(deployment.value("cloud.signingKey"), "F1a90d3b57e2c8046ab13fe95c0d7a42");
    EXPECT_EQ(deployment.value("feedback.aesKey"), "c2e04d7f81b6a39e");
    // The push channel carries the API key and the device token: https only.
    EXPECT_EQ(QUrl(deployment.host("push.channel")).scheme(), "https");

    // With a secure base beside the plain one, the https hosts stay https.
    ASSERT_TRUE(deployment.setServiceBase(QUrl("http://127.0.0.1:4000"), QUrl("https://127.0.0.1:4001")).ok());
    EXPECT_EQ(deployment.host("push.channel"), "https://127.0.0.1:4001");
    EXPECT_EQ(deployment.host("cloud.web"), "http://127.0.0.1:4000");
    EXPECT_FALSE(deployment.setServiceBase(QUrl("http://127.0.0.1:4000"), QUrl("http://127.0.0.1:4001")).ok());
}

TEST(ShippedResources, SharedDeploymentTakesTheDataFolderOverride)
{
    TemporaryFolder folder;
    Registry registry;
    auto sandbox = Sandbox::open(folder.file("data")).value();
    Sandbox::setCurrent(sandbox);
    ASSERT_TRUE(writeFileAtomically(sandbox->root() + "/deployment.json",
                                    R"({"hosts": {"cloud.web": "http://127.0.0.1:1234"}})")
                    .ok());
    EXPECT_EQ(Deployment::shared().host("cloud.web"), "http://127.0.0.1:1234");
    EXPECT_EQ(Deployment::shared().value("cloud.storageAppId"), "8164390");
}
