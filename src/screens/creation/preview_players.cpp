#include "screens/creation/preview_players.h"

#include "core/creation/video_producer.h"
#include "core/transfer/cache_manager.h"

#include "core/util/localized_string.h"
#include "platform/media/clip_player.h"
#include "platform/media/clip_source.h"
#include "platform/net/http_client.h"

#include "platform/runtime/log.h"
#include "platform/ui/clip_playback.h"
#include "platform/ui/font.h"
#include "platform/ui/label.h"
#include "platform/ui/video_view.h"
#include "platform/ui/weak.h"

#include <QFileInfo>

namespace {

constexpr int PreviewFailureTag = 0x7e11;
constexpr double PreviewFailureHeight = 40;
constexpr double PreviewFailureTextSize = 15;

std::optional<QString> cachedFile(const QString& url)
{
    const auto path = CacheManager::localUrlCachePath(url);
    if (path && QFileInfo(*path).isFile() && QFileInfo(*path).size() > 0) {
        return path;
    }
    return std::nullopt;
}

void showPreviewFailure(ui::View& root)
{
    if (root.viewWithTag(PreviewFailureTag) != nullptr) {
        return;
    }
    auto* label = root.add<ui::Label>(ui::Rect(0, 0, root.bounds().width(), PreviewFailureHeight),
                                      localizedString(QStringLiteral("Player_Error_Retry")));
    label->setTag(PreviewFailureTag);
    label->setCenter(root.bounds().center());
    label->setAutoresizingMask(ui::FlexibleWidth | ui::FlexibleTopMargin | ui::FlexibleBottomMargin);
    label->setTextColor(ui::Color::white());
    label->setFont(ui::Font::system(PreviewFailureTextSize));
    label->setAlignment(ui::TextAlignment::Center);
    label->setBackgroundColor(ui::Color::clear());
}

} // namespace

std::optional<platform::ClipSource> streamSource(const QString& url)
{
    const QUrl address(url, QUrl::StrictMode);
    const QString scheme = address.scheme().toLower();
    if (!address.isValid() || address.host().isEmpty() ||
        (scheme != QStringLiteral("http") && scheme != QStringLiteral("https"))) {
        return std::nullopt;
    }
    return platform::ClipSource{address, platform::HttpClient::shared().extraCaFile()};
}

ThemePlayer::ThemePlayer(const QString& videoUrl) : videoUrl_(videoUrl)
{
    cachedPath_ = alreadyCached(videoUrl);
}

std::optional<QString> ThemePlayer::alreadyCached(const QString& url)
{
    auto path = cachedFile(url);
    cached_ = path.has_value();
    return path;
}

void ThemePlayer::canPlayWithCallback(std::function<void()> play)
{
    if (cached_) {
        play();
        return;
    }
    VideoProducer::sharedVideoProducer().networkCheckWithCancelBlock({}, [url = videoUrl_, play = std::move(play)] {
        CacheManager::sharedCacheManager().downVideoFromUrl(url);
        play();
    });
}

std::unique_ptr<ui::MovieViewController> ThemePlayer::makeMovieController() const
{
    std::optional<platform::ClipSource> source;
    if (cachedPath_) {
        source = platform::ClipSource::file(*cachedPath_);
    } else {
        source = streamSource(videoUrl_);
    }
    if (!source) {
        return nullptr;
    }
    auto playback = std::make_shared<ui::ClipPlayback>(*source);
    auto movie = std::make_unique<ui::MovieViewController>(playback);
    // A preview that cannot play says so over its black picture, in the feed player's words; a cached copy that
    // cannot play goes, so that the next preview fetches it again, but this one is not streamed instead.
    ui::Weak<ui::MovieViewController> shown(movie.get());
    playback->onFailed = [shown, cachedPath = cachedPath_](const platform::Error& error) {
        platform::logWarning("creation", QStringLiteral("the theme preview cannot play: %1").arg(error.message));
        if (cachedPath) {
            CacheManager::discardCachedCopy(*cachedPath, error.message);
        }
        if (auto* screen = shown.get()) {
            showPreviewFailure(*screen->view());
        }
    };
    playback->play(); // the preview starts on its own; the screen's controls pause and close it
    return movie;
}

AudioPlayer::AudioPlayer() = default;

AudioPlayer::~AudioPlayer()
{
    stop();
}

std::pair<QString, bool> AudioPlayer::alreadyCached(const QString& url)
{
    if (auto path = cachedFile(url)) {
        cached_ = true;
        return {*path, true};
    }
    cached_ = false;
    return {url, false};
}

platform::AudioClipPlayer* AudioPlayer::current() const
{
    return player_ ? player_.get() : streamer_.get();
}

void AudioPlayer::stop()
{
    ++*generation_;
    if (player_) {
        playerFailed_.disconnect();
        player_->stop();
        player_.reset();
    }
    if (streamer_) {
        streamer_->stop();
        streamer_.reset();
    }
}

void AudioPlayer::playFile(const QString& path)
{
    player_ = std::make_unique<platform::AudioClipPlayer>(platform::ClipSource::file(path));
    // A cached copy that cannot play goes, and nothing plays until the next tap, which fetches it again.
    playerFailed_ = player_->onFailed([this, path](const platform::Error& error) {
        platform::logWarning("creation", QStringLiteral("the music preview cannot play: %1").arg(error.message));
        CacheManager::discardCachedCopy(path, error.message);
        stop();
    });
    player_->play();
}

void AudioPlayer::play(const std::optional<QString>& url)
{
    stop();
    if (!url || url->isEmpty()) {
        return;
    }
    const auto [path, cached] = alreadyCached(*url);
    if (cached) {
        playFile(path);
        return;
    }
    const auto source = streamSource(*url);
    if (!source) {
        return;
    }
    std::weak_ptr<int> generation = generation_;
    const int asked = *generation_;
    VideoProducer::sharedVideoProducer().networkCheckWithCancelBlock(
        {}, [this, generation, asked, source = *source, address = *url] {
            const auto alive = generation.lock();
            if (!alive || *alive != asked) {
                return; // another tap or the screen's end came first
            }
            streamer_ = std::make_unique<platform::AudioClipPlayer>(source);
            streamer_->play();
            CacheManager::sharedCacheManager().downVideoFromUrl(address);
        });
}
