#include "screens/creation/video_tags_view.h"

#include "platform/ui/label.h"
#include "platform/ui/window.h"
#include "support/ui_driver.h"

#include <gtest/gtest.h>

namespace {

constexpr double H = 26, VS = 6, HS = 6;
const ui::Font TagFont = ui::Font::system(12);

std::vector<ui::Label*> boxes(VideoTagsView& view)
{
    std::vector<ui::Label*> labels;
    for (auto* sub : view.subviews()) {
        labels.push_back(dynamic_cast<ui::Label*>(sub));
    }
    return labels;
}

std::vector<TagButton*> buttons(VideoTagsView& view)
{
    std::vector<TagButton*> found;
    for (auto* sub : view.subviews()) {
        if (auto* button = dynamic_cast<TagButton*>(sub)) {
            found.push_back(button);
        }
    }
    return found;
}

class TagLayout : public ::testing::Test {
protected:
    testsupport::UiDriver driver;
    double w(const QString& text) const { return VideoTagsView::tagWidth(text, TagFont); }
};

TEST_F(TagLayout, ReadOnlyKeepsAtMostTwoLines)
{
    const QString tag = QStringLiteral("风景");
    const double width = 2 * HS + 2 * (w(tag) + HS); // two boxes fit a line, a third does not
    VideoTagsView view(width, H, VS, HS, TagFont);

    view.setTags({});
    EXPECT_TRUE(view.subviews().empty());
    EXPECT_EQ(view.frame().height(), H);
    EXPECT_EQ(VideoTagsView::heightWithWidth(width, H, VS, HS, TagFont, {}), 0);

    view.setTags({tag, tag, tag, tag, tag, tag});
    auto labels = boxes(view);
    ASSERT_EQ(labels.size(), 4u); // the fifth and sixth would need a third line
    EXPECT_EQ(labels[0]->frame(), ui::Rect(HS, 0, w(tag), H));
    EXPECT_EQ(labels[2]->frame().y(), VS + H);
    EXPECT_EQ(labels[2]->frame().x(), HS);
    EXPECT_EQ(view.frame().height(), VS + 2 * H);
    EXPECT_EQ(labels[0]->text(), tag);
}

TEST_F(TagLayout, TooWideFirstTagStartsOnTheSecondLine)
{
    const QString wide = QStringLiteral("一个很长很长很长的标签");
    VideoTagsView view(w(wide) + HS, H, VS, HS, TagFont);
    view.setTags({wide});
    auto labels = boxes(view);
    ASSERT_EQ(labels.size(), 1u);
    EXPECT_EQ(labels[0]->frame().y(), VS + H);
    EXPECT_EQ(view.frame().height(), VS + 2 * H);
}

TEST_F(TagLayout, HeightRuleAsksOneSpaceMoreThanTheLayout)
{
    const QString tag = QStringLiteral("旅行");
    struct Case {
        double spare; // room left on the first line after one box
        double expected;
    };
    // One box takes hs + w; the layout needs 2·hs + w, the rule 3·hs + w.
    for (const Case& c : {Case{HS * 1.5, VS + 2 * H}, Case{HS * 2.5, H}, Case{0.5, VS + 2 * H}}) {
        const double width = w(tag) + HS + c.spare;
        SCOPED_TRACE(c.spare);
        EXPECT_EQ(VideoTagsView::heightWithWidth(width, H, VS, HS, TagFont, {tag}), c.expected);
    }
    VideoTagsView view(w(tag) + 2.5 * HS, H, VS, HS, TagFont); // the layout needs 2·hs, the rule 3·hs
    view.setTags({tag});
    EXPECT_EQ(view.frame().height(), H);
    EXPECT_EQ(VideoTagsView::heightWithWidth(view.frame().width(), H, VS, HS, TagFont, {tag}), VS + 2 * H);
}

TEST_F(TagLayout, ChooserWrapsAndKeepsTheSelectionInTapOrder)
{
    VideoTagsView view(200, H, VS, HS, TagFont);
    view.setVideoPublishTags({QStringLiteral("美食"), QStringLiteral("旅行"), QStringLiteral("美食"),
                              QStringLiteral("一个很长的标签名字"), QStringLiteral("萌宠")});
    auto tags = buttons(view);
    ASSERT_EQ(tags.size(), 5u);
    EXPECT_EQ(tags[0]->frame().x(), 0);
    EXPECT_EQ(tags[0]->frame().height(), H);
    EXPECT_GT(tags[0]->frame().y(), 12);
    for (auto* tag : tags) {
        EXPECT_LE(tag->frame().maxX(), 200);
    }
    EXPECT_GT(tags.back()->frame().y(), tags[0]->frame().y()); // wrapped onto a later line
    EXPECT_EQ(view.frame().height(), tags.back()->frame().maxY());
    EXPECT_FALSE(VideoTagsView::tagString());

    driver.window().addSubview(view);
    driver.settle();
    driver.tap(tags[1]);
    driver.tap(tags[0]);
    driver.tap(tags[2]);
    EXPECT_EQ(VideoTagsView::tagString(), QStringLiteral("[\"旅行\",\"美食\",\"美食\"]"));
    driver.tap(tags[2]); // one of the two equal titles off: the title leaves the selection altogether
    EXPECT_EQ(VideoTagsView::tagArray(), QStringList{QStringLiteral("旅行")});
    EXPECT_TRUE(tags[0]->isSelected());
    EXPECT_GT(tags[1]->borderWidth(), 0);

    VideoTagsView second(200, H, VS, HS, TagFont);
    second.setVideoPublishTags({QStringLiteral("旅行")});
    EXPECT_FALSE(VideoTagsView::tagString());
}

TEST_F(TagLayout, EmptyChooserKeepsItsHeaderAndNoHeight)
{
    VideoTagsView view(200, H, VS, HS, TagFont);
    view.setVideoPublishTags({});
    ASSERT_EQ(view.subviews().size(), 1u);
    EXPECT_EQ(view.subviews()[0]->text(), QStringLiteral("给你的影片打个标签："));
    EXPECT_EQ(view.frame().height(), 0);
}

} // namespace
