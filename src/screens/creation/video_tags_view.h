#pragma once
/// Lays out a video's tags as boxes in lines: read-only in at most two lines, or as a chooser of tag buttons.

#include "platform/ui/button.h"
#include "platform/ui/font.h"
#include "platform/ui/view.h"

#include <QString>
#include <QStringList>

#include <optional>

/// A tag of the chooser; its selected state is its only state.
class TagButton final : public ui::Button {
public:
    static constexpr double Height = 20;

    explicit TagButton(const QString& title);

protected:
    void stateDidChange() override;
};

class VideoTagsView final : public ui::View {
public:
    VideoTagsView(double width, double textHeight, double verticalSpace, double horizontalSpace, const ui::Font& font);

    /// The boxes of a video's tags, in one or two lines; later tags that do not fit are left out.
    void setTags(const QStringList& tags);
    /// The height a list reserves for setTags with these metrics, measured without making views.
    static double heightWithWidth(double width, double textHeight, double verticalSpace, double horizontalSpace,
                                  const ui::Font& font, const QStringList& tags);

    /// Fills the chooser: a header line, then one button per title in as many lines as needed. Empties the
    /// selection, which every chooser of the process shares.
    void setVideoPublishTags(const QStringList& titles);
    /// Flips the button and adds its title to (or removes it from) the selection.
    void tagSelected(TagButton& button);
    /// The selection as a compact JSON array of texts; none when nothing is selected.
    static std::optional<QString> tagString();
    /// The selected titles in the order they were tapped.
    static const QStringList& tagArray();

    /// The width a tag box takes for `text` in `font`.
    static double tagWidth(const QString& text, const ui::Font& font);

private:
    double textHeight_;
    double verticalSpace_;
    double horizontalSpace_;
    ui::Font font_;
};
