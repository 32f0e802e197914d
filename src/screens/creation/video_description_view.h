#pragma once
/// The description editor of the publish screen: at most 30 characters, no line breaks, a counter of what is left.

#include "platform/ui/view.h"

#include <QString>

#include <optional>

namespace ui {
class Label;
class TextView;
} // namespace ui

class VideoDescriptionView final : public ui::View {
public:
    /// Counted in UTF-16 units, as text lengths are.
    static constexpr int Limit = 30;

    /// What the typing rule decides for one requested change.
    struct Decision {
        bool allowed = false;
        bool endsEditing = false;
        /// When the rule applies a shortened change itself: the new text and where the cursor goes.
        std::optional<QString> text;
        int cursor = 0;
    };
    /// The rule for replacing `length` units at `start` of `text` by `replacement`.
    static Decision typingRule(const QString& text, int start, int length, const QString& replacement);
    /// The first `count` units of `text`, one fewer when the cut would split a surrogate pair.
    static QString leading(const QString& text, int count);
    /// Whether the text holds a character outside the ranges a description may use.
    static bool isEmoji(const QString& text);

    explicit VideoDescriptionView(const ui::Rect& frame);

    QString desc() const;
    void becomeFirstResponder();
    void resignFirstResponder();
    ui::TextView& textView() { return *textView_; }
    const ui::Label& limitLabel() const { return *limitLabel_; }

    void layoutSubviews() override;

private:
    bool shouldChange(int start, int length, const QString& replacement);
    void textDidChange();
    void placeLimitLabel();

    ui::TextView* textView_ = nullptr;
    ui::Label* limitLabel_ = nullptr;
};
