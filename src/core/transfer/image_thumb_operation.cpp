#include "core/transfer/image_thumb_operation.h"

#include "core/data/cache_file_meta_model.h"
#include "core/network/base_request_model.h"
#include "core/service/http_facade.h"

#include "platform/device/device_profile.h"
#include "platform/runtime/dispatch.h"
#include "platform/runtime/log.h"
#include "platform/storage/atomic_file.h"

#include <QBuffer>
#include <QDir>
#include <QFileInfo>
#include <QImage>

#include <algorithm>
#include <cmath>

int ImageThumbOperation::fullScreenSidePixels()
{
    const auto& device = platform::DeviceProfile::current();
    const double scale = device.screenScale();
    if (device.idiom() == platform::DeviceIdiom::Pad) {
        return static_cast<int>(PadSidePoints * scale);
    }
    const QSize points = device.screenSize();
    return static_cast<int>(std::max(points.width() * scale, points.height() * scale));
}

QImage ImageThumbOperation::fitImage(const QImage& image, int boxWidth, int boxHeight)
{
    if (image.isNull() || (image.width() < boxWidth && image.height() < boxHeight)) {
        return image;
    }
    const double factor = std::min(double(boxWidth) / image.width(), double(boxHeight) / image.height());
    const int width = std::max(1, static_cast<int>(std::lround(image.width() * factor)));
    const int height = std::max(1, static_cast<int>(std::lround(image.height() * factor)));
    return image.scaled(width, height, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
}

void ImageThumbOperation::start()
{
    if (isCancelled()) {
        finish();
        return;
    }
    if (fileMeta_ && fileMeta_->downloaded() && isFullScreenThumb_) {
        makeLocalFullScreenImage();
        return;
    }
    if (!localPath_.isEmpty()) {
        QDir().mkpath(QFileInfo(localPath_).path());
    }
    auto self = std::static_pointer_cast<ImageThumbOperation>(shared_from_this());
    auto callBack = std::make_shared<HttpCallBack>();
    callBack->setDoneBlock([self](const RequestResult& result, RequestTag tag) {
        if (!self->isCancelled()) {
            self->deliver(result, tag);
        }
    });
    const QString serverPath = fileMeta_ ? fileMeta_->serverFullPath : QString();
    const auto width = static_cast<unsigned>(std::max(0.0f, width_));
    const auto height = static_cast<unsigned>(std::max(0.0f, height_));
    std::lock_guard lock(mutex_);
    thetag_ = HTTPFacade::getFileThumbNailWithServerFullPath(serverPath, localPath_, width, height, quality_,
                                                             isFullScreenThumb_, callBack);
}

void ImageThumbOperation::makeLocalFullScreenImage()
{
    const auto source = fileMeta_->localFullPath();
    const QImage loaded = source ? QImage(*source) : QImage();
    const int side = fullScreenSidePixels();
    const QImage fitted = fitImage(loaded, side, side);
    if (isCancelled()) {
        finish();
        return;
    }
    auto model = std::make_shared<BaseRequestModel>();
    if (!fitted.isNull()) {
        QByteArray jpeg;
        QBuffer buffer(&jpeg);
        buffer.open(QIODevice::WriteOnly);
        fitted.save(&buffer, "JPEG", FullScreenJpegQuality);
        if (isCancelled()) {
            finish();
            return;
        }
        // The image still reaches the caller; only the next showing has to make it again.
        if (const auto target = fileMeta_->localFullScreenPath()) {
            if (auto written = platform::writeFileAtomically(*target, jpeg); !written) {
                platform::logWarning(
                    "transfer",
                    QStringLiteral("a full-screen image could not be stored: %1").arg(written.error().message));
            }
        }
        model->setAttribute(QVariant::fromValue(fitted), QStringLiteral("image"));
    }
    auto self = std::static_pointer_cast<ImageThumbOperation>(shared_from_this());
    platform::mainQueue().async([self, model] { self->deliver(RequestResult(model), 0); });
}

void ImageThumbOperation::deliver(const RequestResult& result, RequestTag tag)
{
    if (ended_.exchange(true)) {
        return;
    }
    if (doneblock_) {
        doneblock_(result, tag);
    }
    finish();
}

void ImageThumbOperation::onCancel()
{
    if (!isExecuting()) {
        return; // start() finds the flag and finishes
    }
    std::optional<RequestTag> tag;
    {
        std::lock_guard lock(mutex_);
        tag.swap(thetag_);
    }
    if (ended_.exchange(true)) {
        return;
    }
    if (tag) {
        HTTPFacade::cancelRequestWithTag(*tag);
    }
    finish();
}
