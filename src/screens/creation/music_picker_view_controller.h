#pragma once
/// Chooses the music of one theme: no music, the music recommended for the theme, all other music; a tap picks
/// and previews, "Common_Finish" gives the theme and the video the pick.

#include "screens/common/base_view_controller.h"

#include "platform/runtime/connection.h"
#include "platform/ui/table_view.h"

#include <functional>
#include <memory>
#include <vector>

class AudioPlayer;
class MusicModel;
class ThemeModel;
class VideoModel;

namespace ui {
class ImageView;
}

using MusicList = std::vector<std::shared_ptr<MusicModel>>;

class BaseMusicCell : public ui::TableViewCell {
public:
    BaseMusicCell(ui::CellStyle style, const QString& identifier);

    virtual void setPicked(bool picked);
    bool isPicked() const { return picked_; }
    void setViewWithModel(const MusicModel& music);
    ui::ImageView& playingView() { return *playing_; }
    void layoutSubviews() override;

protected:
    bool picked_ = false;
    ui::ImageView* playing_ = nullptr;
};

class RecommendMusicCell final : public BaseMusicCell {
public:
    static constexpr const char* Identifier = "RecommendMusicIdentifier";
    RecommendMusicCell();
    void setMusic(const MusicModel& music);
    void layoutSubviews() override;

private:
    ui::ImageView* icon_ = nullptr;
};

class OtherMusicCell final : public BaseMusicCell {
public:
    static constexpr const char* Identifier = "OtherMusicIdentifier";
    OtherMusicCell();
    void setMusic(const MusicModel& music);
    void layoutSubviews() override;
};

class NoMusicCell final : public BaseMusicCell {
public:
    static constexpr const char* Identifier = "NoMusicIdentifier";
    NoMusicCell();
    /// Only the text's colour follows: the no-music row runs no rhythm.
    void setPicked(bool picked) override;
    void layoutSubviews() override;
};

class MusicPickerDataSource final : public ui::TableViewDataSource {
public:
    using ConfigureBlock = std::function<void(BaseMusicCell&, const MusicModel&)>;

    MusicPickerDataSource(std::shared_ptr<MusicList> recommend, std::shared_ptr<MusicList> other,
                          ConfigureBlock configure);
    int numberOfSections(ui::TableView& table) override { return (void)table, 3; }
    int numberOfRows(ui::TableView& table, int section) override;
    std::unique_ptr<ui::TableViewCell> cellForRow(ui::TableView& table, const ui::IndexPath& indexPath) override;

private:
    std::shared_ptr<MusicList> recommend_;
    std::shared_ptr<MusicList> other_;
    ConfigureBlock configure_;
};

class MusicPickerViewController final : public BaseViewController, public ui::TableViewDelegate {
public:
    static constexpr double RowHeight = 52;
    static constexpr double HeaderHeight = 30;

    MusicPickerViewController(std::shared_ptr<VideoModel> videoModel, std::shared_ptr<ThemeModel> themeModel);
    ~MusicPickerViewController() override;

    const MusicModel& pickedMusic() const { return *pickedMusic_; }
    const MusicList& recommendMusics() const { return *recommend_; }
    const MusicList& otherMusics() const { return *other_; }
    AudioPlayer* audioPlayer() const { return audioPlayer_.get(); }
    ui::TableView* tableView() const { return tableView_; }
    bool isShowingEmptyView() const { return emptyView_ != nullptr; }
    void confimAction();

    double heightForHeader(ui::TableView& table, int section) override;
    std::unique_ptr<ui::View> viewForHeader(ui::TableView& table, int section) override;
    void didSelectRow(ui::TableView& table, const ui::IndexPath& indexPath) override;

protected:
    void viewDidLoad() override;
    void viewWillDisappear(bool animated) override;

private:
    void setupData();
    void classifyMusic(const MusicList& list);
    void queryMusicDiff();
    void restoreState();
    void saveState();
    void play(const MusicModel& music);
    void showEmptyView(bool show);
    void close();

    std::shared_ptr<VideoModel> videoModel_;
    std::shared_ptr<ThemeModel> themeModel_;
    std::shared_ptr<MusicModel> pickedMusic_;
    std::shared_ptr<MusicList> recommend_ = std::make_shared<MusicList>();
    std::shared_ptr<MusicList> other_ = std::make_shared<MusicList>();
    std::unique_ptr<MusicPickerDataSource> dataSource_;
    std::unique_ptr<AudioPlayer> audioPlayer_;
    ui::TableView* tableView_ = nullptr;
    ui::View* emptyView_ = nullptr;
    platform::Connection query_;
    std::vector<platform::Connection> observers_;
};
