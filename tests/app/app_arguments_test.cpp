#include "app/app_arguments.h"

#include <gtest/gtest.h>

TEST(AppArguments, ReadsEveryOptionInBothSpellings)
{
    const auto parsed = parseAppArguments({"--data", "/tmp/d", "--photos=/tmp/p", "--device", "pad", "--network=none",
                                           "--service", "http://127.0.0.1:9000", "--service-tls=https://127.0.0.1:9001",
                                           "--service-ca", "/tmp/ca.pem", "reelix://video?id=1"});
    ASSERT_TRUE(parsed.ok()) << parsed.error().message.toStdString();
    EXPECT_EQ(parsed->dataFolder, "/tmp/d");
    EXPECT_EQ(parsed->photoFolder, "/tmp/p");
    EXPECT_EQ(parsed->device, platform::DeviceIdiom::Pad);
    EXPECT_EQ(parsed->network, NetworkOverride::None);
    EXPECT_EQ(parsed->serviceBase, "http://127.0.0.1:9000");
    EXPECT_EQ(parsed->secureServiceBase, "https://127.0.0.1:9001");
    EXPECT_EQ(parsed->serviceCaFile, "/tmp/ca.pem");
    EXPECT_EQ(parsed->urls, QStringList{"reelix://video?id=1"});
}

TEST(AppArguments, BadInputGivesOneClearLine)
{
    const std::vector<std::pair<QStringList, QString>> cases = {
        {{"--bogus"}, "unknown option --bogus"},
        {{"--device", "watch"}, "--device takes phone or pad"},
        {{"--network"}, "--network takes wifi"},
        {{"--service", "ftp://host"}, "--service takes an http or https"},
        {{"--service", "file:///etc/passwd"}, "--service takes"},
        {{"--data"}, "--data needs a folder"},
        {{"--service-tls", "http://127.0.0.1:9001"}, "--service-tls takes an https base URL"},
        {{"--service-ca"}, "--service-ca needs a certificate file"},
    };
    for (const auto& [arguments, expected] : cases) {
        const auto parsed = parseAppArguments(arguments);
        ASSERT_FALSE(parsed.ok()) << arguments.join(' ').toStdString();
        EXPECT_TRUE(parsed.error().message.startsWith(expected)) << parsed.error().message.toStdString();
        EXPECT_FALSE(parsed.error().message.contains('\n'));
    }
}

TEST(AppArguments, HelpListsTheOptions)
{
    const auto help = appArgumentsHelp();
    for (const char* option :
         {"--data", "--photos", "--device", "--network", "--service", "--service-tls", "--service-ca", "--help"}) {
        EXPECT_TRUE(help.contains(QLatin1String(option))) << option;
    }
}
