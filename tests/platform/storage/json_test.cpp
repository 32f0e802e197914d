#include "platform/storage/json.h"

#include <QDateTime>
#include <QTimeZone>

#include <gtest/gtest.h>

#include <clocale>
#include <limits>

using namespace platform;

TEST(Json, ParsesEachKindApart)
{
    const auto parsed = parseJson(R"({"null":null,"empty":"","five":5,"text":"5","big":18446744073709551615,
        "negative":-9223372036854775808,"real":0.1,"whole":2.0,"yes":true,"list":[1,[2]],"nested":{"a":{}}})");
    ASSERT_TRUE(parsed.ok()) << parsed.error().message.toStdString();
    const QVariantMap map = parsed->toMap();
    EXPECT_FALSE(map.value("absent").isValid());
    EXPECT_EQ(map.value("null").metaType().id(), QMetaType::Nullptr);
    EXPECT_EQ(map.value("empty").metaType().id(), QMetaType::QString);
    EXPECT_TRUE(map.value("empty").toString().isEmpty());
    EXPECT_EQ(map.value("five").metaType().id(), QMetaType::LongLong);
    EXPECT_EQ(map.value("text").metaType().id(), QMetaType::QString);
    EXPECT_EQ(map.value("big").metaType().id(), QMetaType::ULongLong);
    EXPECT_EQ(map.value("big").toULongLong(), std::numeric_limits<quint64>::max());
    EXPECT_EQ(map.value("negative").toLongLong(), std::numeric_limits<qint64>::min());
    EXPECT_EQ(map.value("real").metaType().id(), QMetaType::Double);
    EXPECT_EQ(map.value("whole").metaType().id(), QMetaType::Double);
    EXPECT_EQ(map.value("yes").metaType().id(), QMetaType::Bool);
    EXPECT_EQ(map.value("list").toList().at(1).toList().at(0).toLongLong(), 2);
    EXPECT_EQ(map.value("nested").toMap().value("a").metaType().id(), QMetaType::QVariantMap);
}

TEST(Json, ObjectKeysThatSortApartInUtf8AndUtf16AreAllFound)
{
    // U+FB01 sorts before U+1F600 in UTF-8 bytes and after it in UTF-16 units.
    const QString ligature = QString::fromUtf8("\xef\xac\x81");
    const QString smile = QString::fromUtf8("\xf0\x9f\x98\x80");
    const auto parsed =
        parseJson(QStringLiteral(R"({"z":0,"%1":1,"%2":2,"a":3,"%1x":4})").arg(ligature, smile).toUtf8());
    ASSERT_TRUE(parsed.ok());
    const QVariantMap map = parsed->toMap();
    EXPECT_EQ(map.keys(), (QStringList{"a", "z", smile, ligature, ligature + "x"}));
    EXPECT_EQ(map.value(ligature).toInt(), 1);
    EXPECT_EQ(map.value(smile).toInt(), 2);
    EXPECT_EQ(map.value(ligature + "x").toInt(), 4);
    EXPECT_EQ(map.value("a").toInt(), 3);
}

TEST(Json, WritesCompactSortedAndExactWhateverTheLocale)
{
    const char* saved = std::setlocale(LC_NUMERIC, nullptr);
    const std::string restore = saved ? saved : "C";
    std::setlocale(LC_NUMERIC, "de_DE.UTF-8"); // a decimal comma, where the machine has it
    const QVariantMap map{{"b", QVariant::fromValue(std::numeric_limits<quint64>::max())},
                          {"a", 0.1},
                          {"c", QVariantList{QVariant::fromValue(nullptr), "", 5, "5", true, 1e300}},
                          {"d", QVariant()},
                          {"e", QString::fromUtf8("中文 \"quoted\"")}};
    const auto text = writeJson(map);
    std::setlocale(LC_NUMERIC, restore.c_str());
    ASSERT_TRUE(text.ok());
    EXPECT_EQ(*text, QByteArray(R"({"a":0.1,"b":18446744073709551615,"c":[null,"",5,"5",true,1e+300],"d":null,)") +
                         QString::fromUtf8(R"("e":"中文 \"quoted\""})").toUtf8());
    EXPECT_EQ(parseJson(*text).value(), parseJson(*text).value());
    EXPECT_EQ(parseJson(*text)->toMap().value("a").toDouble(), 0.1);
}

TEST(Json, BadInputAndValuesWithoutJsonFormAreErrors)
{
    for (const QByteArray& text : {QByteArray("{"), QByteArray("[1,]"), QByteArray(""), QByteArray("{'a':1}"),
                                   QByteArray("\"\xff\""), QByteArray(100000, '['), QByteArray("1 2"),
                                   QByteArray("{\"errno\":0}\0garbage", 19), QByteArray("{\"a\":\"x\0y\"}", 11)}) {
        EXPECT_FALSE(parseJson(text).ok()) << text.left(20).constData();
    }
    EXPECT_FALSE(writeJson(std::numeric_limits<double>::quiet_NaN()).ok());
    EXPECT_FALSE(writeJson(QDateTime::currentDateTimeUtc()).ok());
    EXPECT_FALSE(writeJson(QByteArray("bytes")).ok());
    EXPECT_FALSE(writeJson(QVariantMap{{"deep", QVariantList{QByteArray("x")}}}).ok());
}

TEST(Json, NestingIsCountedOutsideStringsOnly)
{
    const QByteArray brackets(600, '[');
    // Brackets inside strings, behind escaped quotes and runs of backslashes, are text.
    const auto inStrings = parseJson(QByteArray("[\"\\\"" + brackets + "\",\"\\\\\\\"" + brackets + "\"]"));
    ASSERT_TRUE(inStrings.ok()) << inStrings.error().message.toStdString();
    EXPECT_EQ(inStrings->toList().at(0).toString(), "\"" + QString::fromLatin1(brackets));
    EXPECT_EQ(inStrings->toList().at(1).toString(), "\\\"" + QString::fromLatin1(brackets));
    // An even run of backslashes ends its string: the brackets after it nest.
    const auto after = parseJson(QByteArray("[\"\\\\\"," + brackets + QByteArray(600, ']') + "]"));
    ASSERT_FALSE(after.ok());
    EXPECT_TRUE(after.error().message.contains("nested deeper"));
}

TEST(Json, RecordsOfAListAreHeldToTheDepthLimitEachOnItsOwn)
{
    const auto nested = [](int depth) -> QByteArray {
        return QByteArray(depth - 1, '[') + "{\"x\": \"]]\"}" + QByteArray(depth - 1, ']');
    };
    // Records may nest 510 levels (the object and the list take two); one deeper is left out, its neighbours stay.
    const QByteArray text =
        "{\"id\": 7, \"items\": [{\"n\": 1}, " + nested(510) + ", " + nested(515) + ", {\"n\": 2}, \"text\"]}";
    EXPECT_FALSE(parseJson(text).ok()) << "the whole text is refused";
    const auto read = parseJsonRecords(text, QStringLiteral("items"));
    ASSERT_TRUE(read.ok()) << read.error().message.toStdString();
    EXPECT_EQ(read->droppedRecords, 1);
    const QVariantMap document = read->document.toMap();
    EXPECT_EQ(document.value("id"), QVariant::fromValue(qint64(7)));
    const QVariantList items = document.value("items").toList();
    ASSERT_EQ(items.size(), 4);
    EXPECT_EQ(items[0].toMap().value("n"), QVariant::fromValue(qint64(1)));
    EXPECT_EQ(items[1].typeId(), QMetaType::QVariantList);
    EXPECT_EQ(items[2].toMap().value("n"), QVariant::fromValue(qint64(2)));
    EXPECT_EQ(items[3], QVariant(QStringLiteral("text")));

    // Depth anywhere else, broken text and a NUL byte still refuse the whole.
    const struct {
        QByteArray text;
        const char* error;
    } refused[] = {
        {"{\"other\": " + nested(520) + ", \"items\": []}", "nested deeper"},
        {"{\"items\": [" + nested(515) + "], \"other\": " + nested(520) + "}", "nested deeper"},
        {"{\"items\": [{\"n\": 1}, ", "not JSON"},
        {QByteArray("{\"items\": [\"a\0\"]}", 17), "NUL"},
    };
    for (const auto& each : refused) {
        const auto result = parseJsonRecords(each.text, QStringLiteral("items"));
        ASSERT_FALSE(result.ok()) << each.text.left(40).toStdString();
        EXPECT_TRUE(result.error().message.contains(QLatin1String(each.error))) << result.error().message.toStdString();
    }
}

TEST(TypedJson, KeepsWhatPlainJsonLoses)
{
    const QDateTime date = QDateTime::fromMSecsSinceEpoch(1419984000123, QTimeZone::utc());
    const QVariantMap value{{"u64", QVariant::fromValue(std::numeric_limits<quint64>::max())},
                            {"i64", QVariant::fromValue(std::numeric_limits<qint64>::min())},
                            {"date", date},
                            {"data", QByteArray("\0\x01\xff", 3)},
                            {"null", QVariant::fromValue(nullptr)},
                            {"empty", QString()},
                            {"five", 5},
                            {"fiveText", "5"},
                            {"real", 2.0},
                            {"nested", QVariantList{QVariantMap{{"map", QVariantMap{{"map", 1}}}}}}};
    const auto text = writeTypedJson(value);
    ASSERT_TRUE(text.ok());
    const auto back = parseTypedJson(*text);
    ASSERT_TRUE(back.ok()) << back.error().message.toStdString();
    const QVariantMap map = back->toMap();
    EXPECT_EQ(map.value("u64").metaType().id(), QMetaType::ULongLong);
    EXPECT_EQ(map.value("u64").toULongLong(), std::numeric_limits<quint64>::max());
    EXPECT_EQ(map.value("i64").toLongLong(), std::numeric_limits<qint64>::min());
    EXPECT_EQ(map.value("date").toDateTime(), date);
    EXPECT_EQ(map.value("data").toByteArray(), QByteArray("\0\x01\xff", 3));
    EXPECT_EQ(map.value("null").metaType().id(), QMetaType::Nullptr);
    EXPECT_EQ(map.value("empty").metaType().id(), QMetaType::QString);
    EXPECT_EQ(map.value("five").metaType().id(), QMetaType::LongLong);
    EXPECT_EQ(map.value("fiveText").metaType().id(), QMetaType::QString);
    EXPECT_EQ(map.value("real").metaType().id(), QMetaType::Double);
    EXPECT_EQ(map.value("nested"), value.value("nested"));
    EXPECT_FALSE(parseTypedJson(R"({"what":1})").ok());
    EXPECT_FALSE(parseTypedJson(R"({"data":"***"})").ok());
}
