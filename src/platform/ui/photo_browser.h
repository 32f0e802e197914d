#pragma once
/// Photos full screen, one a page: swipe between them, pinch or double-tap to zoom, tap to close.

#include "platform/runtime/connection.h"
#include "platform/runtime/timer.h"
#include "platform/ui/image.h"
#include "platform/ui/view_controller.h"

#include <QUrl>

#include <functional>
#include <map>
#include <vector>

namespace ui {

class PageControl;
class ScrollView;

class PhotoBrowser : public ViewController {
public:
    static constexpr double MaximumZoom = 3;
    static constexpr double DoubleTapZoom = 2;
    static constexpr std::chrono::milliseconds SingleTapWait{350};

    struct Photo {
        Image image;      // shown at once (or as placeholder)
        QUrl url;         // loaded when set
        QString cacheKey; // for the image cache; the URL when empty
        /// Loads the image when the page comes alive and neither image nor URL is set; dropping the connection
        /// (the page going away) cancels the load. The answer comes on the main thread, a null image for none.
        std::function<platform::Connection(std::function<void(const Image&)> done)> load;
    };

    explicit PhotoBrowser(std::vector<Photo> photos, int startIndex = 0);

    int currentIndex() const { return current_; }
    void setCurrentIndex(int index, bool animated = false);
    int numberOfPhotos() const { return int(photos_.size()); }
    /// The zoom of the page shown.
    double zoomScale() const;
    /// Only the pages next to the one shown are alive.
    std::size_t livePages() const { return pages_.size(); }

    std::function<void(int index)> onPageChange;
    /// A single tap: by default the browser dismisses itself.
    std::function<void()> onTap;
    /// The view shown in the middle of a page while its image loads; a spinner when not set.
    std::function<std::unique_ptr<View>()> makeLoadingIndicator;

protected:
    void loadView() override;

private:
    void layoutPages();
    void pageSettled();
    ScrollView* makePage(int index);

    std::vector<Photo> photos_;
    int current_ = 0;
    ScrollView* pager_ = nullptr;
    PageControl* dots_ = nullptr;
    std::map<int, ScrollView*> pages_;
    std::map<int, platform::Connection> loads_;
    platform::Timer singleTap_;
};

} // namespace ui
