#pragma once
/// The theme step of the creation flow: the theme catalogue as large picture rows; a row picks its theme, its play
/// button previews the sample video, its music strip opens the music picker, and the right item produces.

#include "screens/common/base_view_controller.h"

#include "platform/runtime/connection.h"
#include "platform/ui/control.h"
#include "platform/ui/table_view.h"

#include <QMetaType>

#include <functional>
#include <memory>
#include <vector>

class ThemeModel;
class VideoModel;

namespace ui {
class Button;
class ImageView;
class Label;
} // namespace ui

using ThemeList = std::vector<std::shared_ptr<ThemeModel>>;
using ThemePointer = std::shared_ptr<ThemeModel>;
Q_DECLARE_METATYPE(ThemePointer)

inline constexpr const char* ZQThemeVideoPlayNotification = "ZQThemeVideoPlayNotification";
inline constexpr const char* ZQMusicPickerStartNotification = "ZQMusicPickerStartNotification";

/// The strip at the bottom of a theme row: the theme's music and "换一曲".
class ThemePickerCellMusicView final : public ui::Control {
public:
    static constexpr double Height = 40;

    explicit ThemePickerCellMusicView(const ui::Rect& frame);
    void setViewWithModel(const ThemeModel& theme);
    ui::Label& musicLabel() { return *musicLabel_; }
    ui::ImageView& iconImageView() { return *icon_; }
    void layoutSubviews() override;

private:
    ui::ImageView* icon_ = nullptr;
    ui::ImageView* arrow_ = nullptr;
    ui::Label* tuneLabel_ = nullptr;
    ui::Label* musicLabel_ = nullptr;
};

class ThemePickerCell final : public ui::TableViewCell {
public:
    static constexpr const char* Identifier = "ThemePickerCellIdentifier";

    ThemePickerCell();

    void setViewWithModel(const std::shared_ptr<ThemeModel>& theme);
    void setPicked(bool picked);
    bool isPicked() const { return picked_; }
    const std::shared_ptr<ThemeModel>& themeModel() const { return theme_; }
    ThemePickerCellMusicView& musicView() { return *music_; }
    ui::Button& playButton() { return *play_; }
    void layoutSubviews() override;

private:
    std::shared_ptr<ThemeModel> theme_;
    bool picked_ = false;
    ui::ImageView* thumbnail_ = nullptr;
    ui::ImageView* hot_ = nullptr;
    ui::Button* play_ = nullptr;
    ui::ImageView* name_ = nullptr;
    ThemePickerCellMusicView* music_ = nullptr;
};

class ThemePickerDataSource final : public ui::TableViewDataSource {
public:
    using ConfigureBlock = std::function<void(ThemePickerCell&, const std::shared_ptr<ThemeModel>&)>;

    ThemePickerDataSource(std::shared_ptr<ThemeList> themes, ConfigureBlock configure);
    int numberOfRows(ui::TableView& table, int section) override;
    std::unique_ptr<ui::TableViewCell> cellForRow(ui::TableView& table, const ui::IndexPath& indexPath) override;

private:
    std::shared_ptr<ThemeList> themes_;
    ConfigureBlock configure_;
};

class ThemePickerViewController final : public BaseViewController, public ui::TableViewDelegate {
public:
    ThemePickerViewController(std::shared_ptr<VideoModel> videoModel, std::shared_ptr<ThemeList> themeList);
    ~ThemePickerViewController() override;

    const std::shared_ptr<ThemeList>& themeList() const { return themeList_; }
    ui::TableView* tableView() const { return tableView_; }
    bool isShowingEmptyView() const { return emptyView_ != nullptr; }
    /// Produce (the right item).
    void videoProduceAction();

    void didSelectRow(ui::TableView& table, const ui::IndexPath& indexPath) override;

protected:
    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;

private:
    void setupData();
    void queryThemeDiff();
    void restoreState();
    void defaultState();
    void saveState();
    void updateProduceItem();
    void handleVideoPlayNotification(const std::shared_ptr<ThemeModel>& theme);
    void handleMusicPickerNotification(const std::shared_ptr<ThemeModel>& theme);
    void showEmptyView(bool show);

    std::shared_ptr<VideoModel> videoModel_;
    std::shared_ptr<ThemeList> themeList_;
    std::unique_ptr<ThemePickerDataSource> dataSource_;
    ui::TableView* tableView_ = nullptr;
    ui::View* emptyView_ = nullptr;
    platform::Connection query_;
    std::vector<platform::Connection> observers_;
    std::shared_ptr<platform::detail::Link> life_ = std::make_shared<platform::detail::Link>();
    platform::Connection lifeConnection_{life_};
};
