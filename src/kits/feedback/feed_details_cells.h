#pragma once
/// The rows of a conversation: the row model, the message bubble cell, the centred time cell and the height rule
/// that makes each row fit its bubble.

#include "platform/ui/image.h"
#include "platform/ui/table_view.h"

#include <QString>
#include <optional>

namespace ui {
class ImageView;
class Label;
} // namespace ui

namespace feedback {

struct FeedDetailsModel {
    QString content;     // the text; for an image message its URL (or the text a just-sent screenshot came with)
    QString contentType; // "0" text, "1" image
    QString from;        // false for the user's own message, true for the service's
    QString time;        // milliseconds since 1970
    bool bTime = false;  // a time row, which uses only `time`
    std::optional<ui::Image> img;

    bool isImage() const;
    bool isMine() const;
    double milliseconds() const;
};

class FeedDetailsCell : public ui::TableViewCell {
public:
    using ui::TableViewCell::TableViewCell;
    virtual void initUIWithModel(const FeedDetailsModel& model) { (void)model; }
    virtual void updateFaceImg(const ui::Image& image) { (void)image; }
    virtual void updateContentImg(const ui::Image& image) { (void)image; }
};

class ContentCell final : public FeedDetailsCell {
public:
    static constexpr double TextWidth = 196;
    static constexpr double TextHeight = 500;
    static constexpr double AvatarSide = 40;
    static constexpr double ImageBox = 84;

    ContentCell();
    void initUIWithModel(const FeedDetailsModel& model) override;
    void updateFaceImg(const ui::Image& image) override;
    void updateContentImg(const ui::Image& image) override;

    ui::ImageView* faceView() const { return faceView_; }
    ui::ImageView* bgView() const { return bgView_; }
    ui::Label* textLabel() const { return label_; }
    ui::ImageView* contentImageView() const { return picture_; }

    /// The text's size in the bubble's font within 196 x 500.
    static ui::Size measureText(const QString& text);
    /// The factor that fits a picture of that size into the 84-point box.
    static double fitFactor(ui::Size size);

private:
    ui::ImageView* faceView_ = nullptr;
    ui::ImageView* bgView_ = nullptr;
    ui::Label* label_ = nullptr;
    ui::ImageView* picture_ = nullptr;
    bool mine_ = true;
};

class TimeCell final : public FeedDetailsCell {
public:
    TimeCell();
    void initUIWithModel(const FeedDetailsModel& model) override;
    ui::Label* timeLabel() const { return label_; }
    /// " HH:mm " for a moment of today, " MM-dd HH:mm " otherwise.
    static QString timeText(double milliseconds);

private:
    ui::Label* label_ = nullptr;
};

} // namespace feedback
