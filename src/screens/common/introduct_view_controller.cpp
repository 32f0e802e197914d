#include "screens/common/introduct_view_controller.h"

#include "screens/common/view_additions.h"

#include "platform/device/application.h"
#include "platform/media/clip_source.h"
#include "platform/runtime/notification_center.h"
#include "platform/storage/bundle.h"
#include "platform/ui/button.h"
#include "platform/ui/clip_playback.h"
#include "platform/ui/image.h"
#include "platform/ui/video_view.h"

namespace {
constexpr double ButtonRightMargin = 17;
constexpr double ButtonBottomMargin = 50;
} // namespace

IntroductViewController::IntroductViewController(std::function<void()> finishBlock)
    : finishBlock_(std::move(finishBlock))
{}

IntroductViewController::~IntroductViewController() = default;

void IntroductViewController::viewDidLoad()
{
    BaseViewController::viewDidLoad();
    const ui::Rect b = view()->bounds();
    auto movie = std::make_unique<ui::VideoView>(b);
    movie->setAutoresizingMask(ui::FlexibleSize);
    movie->setContentMode(ui::ContentMode::ScaleAspectFit);
    movieView_ = view()->addSubview(std::move(movie));
    const auto path = platform::Bundle::main().pathForResource(QStringLiteral("introduct.mp4"));
    if (path.ok()) {
        moviePlayer_ = std::make_shared<ui::ClipPlayback>(platform::ClipSource::file(path.value()));
        moviePlayer_->setFrameSink(movieView_->sink());
        ui::Weak<IntroductViewController> self(this);
        moviePlayer_->onFinished = [self] {
            if (auto* intro = self.get()) {
                intro->finish();
            }
        };
    }

    auto button = buttonWithImage(ui::Image::named(QStringLiteral("enter.png")));
    setRight(button.get(), b.width() - ButtonRightMargin);
    setBottom(button.get(), b.height() - ButtonBottomMargin);
    button->setAutoresizingMask(ui::FlexibleLeftMargin | ui::FlexibleTopMargin);
    button->addAction(ui::ControlEvent::TouchUpInside, [this](ui::Control&) { enterAction(); });
    enterButton_ = view()->addSubview(std::move(button));

    auto& center = platform::NotificationCenter::defaultCenter();
    observers_.push_back(center.addObserver(QString::fromLatin1(platform::kApplicationWillEnterForegroundNotification),
                                            [this](const platform::Notification&) {
                                                if (moviePlayer_) {
                                                    moviePlayer_->play();
                                                }
                                            }));
    observers_.push_back(center.addObserver(QString::fromLatin1(platform::kApplicationDidEnterBackgroundNotification),
                                            [this](const platform::Notification&) {
                                                if (moviePlayer_) {
                                                    moviePlayer_->pause();
                                                }
                                            }));
}

void IntroductViewController::viewDidAppear(bool animated)
{
    BaseViewController::viewDidAppear(animated);
    if (moviePlayer_ && !finished_) {
        moviePlayer_->play();
    }
}

void IntroductViewController::enterAction()
{
    if (moviePlayer_) {
        moviePlayer_->pause();
    }
    finish();
}

void IntroductViewController::finish()
{
    if (finished_) {
        return;
    }
    finished_ = true;
    observers_.clear();
    if (finishBlock_) {
        finishBlock_();
    }
}
