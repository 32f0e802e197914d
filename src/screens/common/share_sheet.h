#pragma once
/// The app's share sheet for one video: a panel of the offered platforms that slides up from the bottom; a pick
/// closes it and shares the video's short link and cover through the share kit, asking the service for the
/// video's link first when it has none, and tells the user how the share ended.

#include "kits/social/share/jx_social_share_content.h"

#include "platform/runtime/connection.h"
#include "platform/ui/view_controller.h"

#include <QStringList>

#include <memory>
#include <vector>

class VideoModel;

namespace ui {
class Window;
}

class ShareSheet final : public ui::ViewController {
public:
    static constexpr double kPanelHeight = 268;

    explicit ShareSheet(std::shared_ptr<VideoModel> video);
    ~ShareSheet() override;

    /// Shows the sheet over the app; a sheet already up goes first.
    static ShareSheet* showWithVideo(std::shared_ptr<VideoModel> video);
    /// The sheet now up, or null.
    static ShareSheet* current();

    /// The platforms of the sheet, in its order: shared at once, or through the kit's edit screen.
    static QStringList platforms();
    static bool sharesThroughEditScreen(const QString& key);
    /// The words of the share: the video's description, else the app's sentence.
    static QString shareText(const VideoModel& video);
    /// What the kit gets for a platform.
    static social::JXSocialShareContentPtr contentFor(const QString& key, const VideoModel& video);

    /// The panel has slid in and takes taps (while it moves, taps fall to the shade).
    bool isShown() const { return shown_; }

    /// A pick: the sheet closes and the share goes on without it.
    void share(const QString& key);
    void cancel();
    bool handleEscape() override;

protected:
    void loadView() override;

private:
    void close(std::function<void()> then);

    std::shared_ptr<VideoModel> video_;
    ui::View* panel_ = nullptr;
    bool shown_ = false;
    bool closing_ = false;
};
