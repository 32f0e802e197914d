#include "platform/storage/atomic_file.h"
#include "platform/storage/property_list.h"

#include "support/sandbox.h"

#include <QDateTime>
#include <QTimeZone>

#include <gtest/gtest.h>

#include <limits>

using namespace platform;
using testsupport::TemporaryFolder;

namespace {

QVariantMap sample()
{
    return {{"text", QString::fromUtf8("视频 & <xml>")},
            {"empty", QString()},
            {"five", QVariant::fromValue(qint64(5))},
            {"fiveText", "5"},
            {"negative", QVariant::fromValue(std::numeric_limits<qint64>::min())},
            {"real", 0.1},
            {"yes", true},
            {"date", QDateTime::fromSecsSinceEpoch(1419984000, QTimeZone::utc())},
            {"before2001", QDateTime::fromSecsSinceEpoch(86400, QTimeZone::utc())},
            {"data", QByteArray("\0\x01\xff", 3)},
            {"list", QVariantList{1, "two", QVariantList{}}},
            {"nested", QVariantMap{{"inner", QVariantMap{}}}}};
}

} // namespace

TEST(PropertyList, BothFormatsRoundTripEveryKind)
{
    for (const auto format : {PropertyListFormat::Xml, PropertyListFormat::Binary}) {
        const auto bytes = writePropertyList(sample(), format);
        ASSERT_TRUE(bytes.ok()) << bytes.error().message.toStdString();
        EXPECT_EQ(bytes->startsWith("bplist"), format == PropertyListFormat::Binary);
        const auto back = parsePropertyList(*bytes);
        ASSERT_TRUE(back.ok()) << back.error().message.toStdString();
        const QVariantMap map = back->toMap();
        const QVariantMap expected = sample();
        for (auto it = expected.cbegin(); it != expected.cend(); ++it) {
            EXPECT_EQ(map.value(it.key()), it.value()) << it.key().toStdString() << " format " << int(format);
        }
        EXPECT_EQ(map.value("fiveText").metaType().id(), QMetaType::QString);
        EXPECT_EQ(map.value("five").metaType().id(), QMetaType::LongLong);
        EXPECT_EQ(map.value("empty").metaType().id(), QMetaType::QString);
    }
}

TEST(PropertyList, FilesAreReplacedAndDamageIsAnError)
{
    TemporaryFolder folder;
    const QString path = folder.file("loglist.plist");
    ASSERT_TRUE(writePropertyListFile(path, sample()).ok());
    ASSERT_TRUE(writePropertyListFile(path, QVariantList{"replaced"}, PropertyListFormat::Binary).ok());
    EXPECT_EQ(readPropertyListFile(path).value(), QVariant(QVariantList{"replaced"}));
    EXPECT_EQ(readPropertyListFile(folder.file("none")).error().code, static_cast<int>(StorageError::NotFound));

    const QByteArray xml = writePropertyList(sample()).value();
    const QByteArray binary = writePropertyList(sample(), PropertyListFormat::Binary).value();
    for (const QByteArray& bad :
         {QByteArray(), QByteArray("not a plist"), xml.left(xml.size() / 2), binary.left(binary.size() - 10),
          QByteArray(QByteArray("bplist00") + QByteArray(40, '\xff'))}) {
        ASSERT_TRUE(writeFileAtomically(path, bad).ok());
        const auto read = readPropertyListFile(path);
        EXPECT_FALSE(read.ok()) << bad.left(16).toHex().constData();
    }
}

TEST(PropertyList, ValuesWithoutAFormAreRefused)
{
    EXPECT_FALSE(writePropertyList(QVariant()).ok());
    EXPECT_FALSE(writePropertyList(QVariantMap{{"null", QVariant::fromValue(nullptr)}}).ok());
    EXPECT_FALSE(writePropertyList(QVariant::fromValue(std::numeric_limits<quint64>::max())).ok());
    EXPECT_TRUE(writePropertyList(QVariant::fromValue(quint64(std::numeric_limits<qint64>::max()))).ok());
    // Dates keep whole seconds, also before the format's epoch of 2001.
    for (const qint64 ms : {1419984000999LL, 86400500LL}) {
        const auto bytes = writePropertyList(QDateTime::fromMSecsSinceEpoch(ms, QTimeZone::utc()));
        EXPECT_EQ(parsePropertyList(bytes.value())->toDateTime().toMSecsSinceEpoch(), ms / 1000 * 1000);
    }
}
