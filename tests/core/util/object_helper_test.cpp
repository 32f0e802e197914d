#include "core/util/object_helper.h"

#include "support/wait.h"

#include <gtest/gtest.h>

TEST(TypeConvert, ReadsTextsAndNumbersLeniently)
{
    EXPECT_EQ(intValueWithDefault(QString("42")), 42);
    EXPECT_EQ(intValueWithDefault(QString("abc")), 0);
    EXPECT_EQ(intValueWithDefault(QVariant::fromValue(nullptr)), 0);
    EXPECT_EQ(intValueWithDefault(QVariantList{1}), 0);
    EXPECT_EQ(intValueWithDefault(12.9), 12);
    EXPECT_EQ(intValueWithDefault(QString("-6")), -6);
    EXPECT_EQ(unsignedLongLongValueWithDefault(QString("18446744073709551615")), 18446744073709551615ULL);
    EXPECT_EQ(unsignedLongLongValueWithDefault(QVariant::fromValue<quint64>(5000000000ULL)), 5000000000ULL);
    EXPECT_EQ(longLongValueWithDefault(QString("-5000000000")), -5000000000LL);
    EXPECT_FALSE(boolValueWithDefault(QString("true")));
    EXPECT_FALSE(boolValueWithDefault(QString("YES")));
    EXPECT_TRUE(boolValueWithDefault(QString("1")));
    EXPECT_TRUE(boolValueWithDefault(2));
    EXPECT_FALSE(boolValueWithDefault(QString(" 1"))); // a number text has no white space
}

TEST(TypeConvert, AWholeNumberBeyondThirtyTwoBitsNeverReadsAsAnotherOne)
{
    const struct {
        QVariant value;
        std::int32_t expected;
    } cases[] = {
        {QVariant::fromValue<qint64>(4294967296LL), std::numeric_limits<std::int32_t>::max()},
        {QVariant::fromValue<qint64>(4294967298LL), std::numeric_limits<std::int32_t>::max()},
        {QString("4294967296"), std::numeric_limits<std::int32_t>::max()},
        {QVariant::fromValue<quint64>(18446744073709551615ULL), std::numeric_limits<std::int32_t>::max()},
        {QVariant::fromValue<qint64>(-4294967295LL), std::numeric_limits<std::int32_t>::min()},
        {1e12, std::numeric_limits<std::int32_t>::max()},
        {QVariant::fromValue<qint64>(2147483647LL), 2147483647},
        {QVariant::fromValue<qint64>(-2147483648LL), std::numeric_limits<std::int32_t>::min()},
    };
    for (const auto& [value, expected] : cases) {
        EXPECT_EQ(intValueWithDefault(value), expected) << value.toString().toStdString();
    }
}

TEST(ObjectHelper, OnlyOneIsNil)
{
    EXPECT_FALSE(NSObjectHelper::onlyOneObjIsNil(QVariant(), QVariant()));
    EXPECT_FALSE(NSObjectHelper::onlyOneObjIsNil(1, "a"));
    EXPECT_TRUE(NSObjectHelper::onlyOneObjIsNil(QVariant(), "a"));
}

TEST(UrlParameters, KeepsPiecesWithOneEqualsSignUndecoded)
{
    const auto found = parameters(QUrl("http://h/p?a=1&b&c=x=y&a=2"));
    ASSERT_TRUE(found.has_value());
    EXPECT_EQ(*found, (QMap<QString, QString>{{"a", "2"}}));
    EXPECT_EQ(parameterForKey(QUrl("http://h/p?q=%20"), "q"), QString("%20"));
    EXPECT_EQ(parameters(QUrl("http://h/p")), std::nullopt);
    EXPECT_EQ(parameters(QUrl("http://h/p?x")), (QMap<QString, QString>{}));
    EXPECT_EQ(parameterForKey(QUrl("http://h/p?a=1"), "b"), std::nullopt);
}

TEST(DelayedBlocks, RunLaterOnTheMainQueueUnlessCancelled)
{
    int runs = 0;
    auto handle = performBlock([&] { ++runs; }, 0);
    EXPECT_EQ(runs, 0); // never inside the call
    WAIT_UNTIL(runs == 1);

    int cancelledRuns = 0;
    auto cancelled = performBlock([&] { ++cancelledRuns; }, 0);
    cancelBlock(cancelled);
    QVariant seen;
    auto withObject = performBlock([&](const QVariant& object) { seen = object; }, QVariant("payload"), 0.01);
    WAIT_UNTIL(seen == QVariant("payload"));
    EXPECT_EQ(cancelledRuns, 0);
    EXPECT_FALSE(performBlock(std::function<void()>(), 1));
    cancelBlock(BlockHandle());
}
