#pragma once
/// The error face of the in-feed player: a centred retry button with a rounded text label below it.

#include "platform/ui/view.h"

#include <QString>

namespace ui {
class Button;
class Label;
} // namespace ui

class VideoPlayerErrorView : public ui::View {
public:
    static constexpr double ButtonWidth = 99;
    static constexpr double ButtonHeight = 56;
    static constexpr double LabelHeight = 25;
    static constexpr double LabelGap = 12;
    static constexpr double LabelPadding = 20;
    static constexpr const char* TintHex = "#b221212d";

    explicit VideoPlayerErrorView(const ui::Rect& frame = {});

    /// Sets the text and lays the view out: the label as wide as the text plus its padding, never wider than
    /// the view.
    void setErrorText(const QString& text);

    ui::Label& errorTipLabel() { return *errorTipLabel_; }
    ui::Button& actionBtn() { return *actionBtn_; }

protected:
    void layoutSubviews() override;

private:
    ui::Label* errorTipLabel_ = nullptr;
    ui::Button* actionBtn_ = nullptr;
};
