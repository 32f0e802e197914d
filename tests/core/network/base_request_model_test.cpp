#include "core/network/base_request_model.h"

#include <gtest/gtest.h>

TEST(BaseRequestModelTest, TypedGettersAcceptTextsAndNumbers)
{
    BaseRequestModel model;
    model.setAttribute(QString("12"), "text");
    model.setAttribute(12, "number");
    model.setAttribute(QVariantList{1}, "list");
    model.setAttribute(QString("abc"), "word");
    model.setAttribute(QString("5000000000"), "big");
    model.setAttribute(QVariantMap{{"a", 1}}, "map");
    model.setAttribute(QString("-6"), "errno");

    for (const char* key : {"text", "number"}) {
        EXPECT_EQ(model.intValueForKey(key), 12) << key;
        EXPECT_EQ(model.stringValueForKey(key), QString("12")) << key;
    }
    EXPECT_EQ(model.intValueForKey("missing", 7), 7);
    EXPECT_EQ(model.intValueForKey("list", 7), 7);
    EXPECT_EQ(model.intValueForKey("word", 7), 0); // a text that is no number gives 0, not the default
    EXPECT_EQ(model.longValueForKey("big"), 5000000000ULL);
    EXPECT_EQ(model.errorno(), -6);
    EXPECT_EQ(BaseRequestModel().errorno(), 0);
    EXPECT_EQ(model.stringValueForKey("missing"), std::nullopt);
    EXPECT_EQ(model.stringValueForKey("list", QString("d")), QString("d"));

    model.setAttribute(QString("1"), "flag");
    EXPECT_TRUE(model.boolValueForKey("flag"));
    model.setAttribute(2, "flag");
    EXPECT_TRUE(model.boolValueForKey("flag"));
    model.setAttribute(QString("true"), "flag");
    EXPECT_FALSE(model.boolValueForKey("flag", true));

    EXPECT_EQ(model.arrayValueForKey("map"), std::nullopt);
    EXPECT_EQ(model.dictionaryValueForKey("map")->value("a"), 1);
    EXPECT_EQ(model.arrayValueForKey("list")->size(), 1);

    model.setAttribute(QVariant(), "text");
    EXPECT_FALSE(model.attributeForKey("text").isValid());
    EXPECT_TRUE(model.description().startsWith("BaseRequestModel {\n\tbig=5000000000,\n"));

    BaseListRequestModel list;
    list.setAttribute(QString("not a list"), "list");
    EXPECT_EQ(list.list(), QVariant(QString("not a list")));
}
