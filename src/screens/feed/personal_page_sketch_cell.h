#pragma once
/// A creation task on the user's own page: its cover in 16:9 with the producing animation, or a retry button
/// with the reason it stopped, or a status badge; the bar edit, publish, more below.

#include "platform/runtime/connection.h"
#include "platform/ui/table_view.h"

#include <memory>

namespace ui {
class Button;
class ImageView;
class Label;
} // namespace ui
class VideoModel;
class VideoOperationMenu;

/// Makes the cover of a task; the personal page gives the creation manager's. `done` gets a null image when
/// there is none, and never runs once the connection is dropped.
using TaskCoverSource = std::function<platform::Connection(const std::shared_ptr<VideoModel>& task,
                                                           std::function<void(const ui::Image&)> done)>;

class PersonalPageSketchCell final : public ui::TableViewCell {
public:
    static inline const QString ReuseIdentifier = QStringLiteral("PersonalPageSketchCell");
    static constexpr double OperationBarHeight = 44;
    static constexpr double TipHeight = 25;
    static constexpr double TipPadding = 20;
    static constexpr int AnimationFrames = 15;
    static constexpr std::chrono::milliseconds AnimationCycle{1600};

    explicit PersonalPageSketchCell(const QString& reuseIdentifier = ReuseIdentifier);
    ~PersonalPageSketchCell() override;

    void setUIWith(const std::shared_ptr<VideoModel>& model, const TaskCoverSource& covers = {});
    /// Also the retry button's and the bar's: the row.
    void setTag(int tag) override;
    void setProducingStyle(bool producing);
    static QString getProducingText();

    ui::ImageView* photoView() const { return photo_; }
    ui::ImageView* animationView() const { return animation_; }
    ui::Label* statusLabel() const { return status_; }
    ui::Label* bottomTipLabel() const { return tip_; }
    ui::Button* retryBtn() const { return retry_; }
    VideoOperationMenu* operationView() const { return menu_; }
    const std::shared_ptr<VideoModel>& videoModel() const { return model_; }

private:
    struct Look;
    void showState(const Look& look);
    void placeTip(const QString& text);

    ui::ImageView* photo_ = nullptr;
    ui::ImageView* animation_ = nullptr;
    ui::Label* status_ = nullptr;
    ui::Label* tip_ = nullptr;
    ui::Button* retry_ = nullptr;
    VideoOperationMenu* menu_ = nullptr;
    std::shared_ptr<VideoModel> model_;
    platform::Connection coverLoad_;
};
