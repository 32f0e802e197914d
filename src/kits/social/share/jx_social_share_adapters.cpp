#include "kits/social/share/jx_social_share_adapters.h"

#include "kits/social/login/jx_social_api_request.h"
#include "kits/social/login/jx_social_config.h"
#include "kits/social/login/jx_social_error.h"
#include "kits/social/login/jx_social_utility.h"
#include "kits/social/login/jx_social_waiting_hud.h"

#include "platform/runtime/registry.h"
#include "platform/storage/bundle.h"
#include "platform/ui/image.h"

#include <QBuffer>
#include <QFileInfo>

#include <mutex>

namespace social {

namespace {

constexpr qsizetype kThumbLimitBytes = 32768;
constexpr int kThumbSide = 200;
constexpr qsizetype kChirpaPictureLimitBytes = 10485760;
constexpr int kChirpaPictureSide = 640;
constexpr int kQQSendMessageAnswer = 2;

template <class T> struct AdapterHolder {
    std::mutex mutex;
    std::unique_ptr<T> adapter;
};

template <class T> T& sharedAdapter()
{
    auto& holder = platform::shared<AdapterHolder<T>>();
    std::lock_guard lock(holder.mutex);
    if (!holder.adapter) {
        holder.adapter = std::make_unique<T>();
    }
    return *holder.adapter;
}

template <class T> void destroyAdapter()
{
    std::unique_ptr<T> ending;
    auto& holder = platform::shared<AdapterHolder<T>>();
    std::lock_guard lock(holder.mutex);
    ending = std::move(holder.adapter);
}

QImage imageOf(const QByteArray& bytes)
{
    return QImage::fromData(bytes);
}

QByteArray pngOf(const QImage& image)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

/// The JPEG of a thumbnail, scaled when it reaches the limit (or, for `strictlyOver`, passes it).
QByteArray thumbBytes(const QImage& image, bool strictlyOver = false)
{
    QByteArray jpeg = JXSocialClientAdapter::jpegOf(image);
    const bool large = strictlyOver ? jpeg.size() > kThumbLimitBytes : jpeg.size() >= kThumbLimitBytes;
    if (large) {
        jpeg = JXSocialClientAdapter::jpegOf(JXSocialClientAdapter::scaledToLimit(image, kThumbSide));
    }
    return jpeg;
}

} // namespace

JXSocialClientAdapter::~JXSocialClientAdapter()
{
    *alive_ = false;
}

QByteArray JXSocialClientAdapter::jpegOf(const QImage& image)
{
    QByteArray bytes;
    if (image.isNull()) {
        return bytes;
    }
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "JPEG", 100);
    return bytes;
}

QImage JXSocialClientAdapter::scaledToLimit(const QImage& image, int limit)
{
    const double width = image.width();
    const double height = image.height();
    if (width <= 0 || height <= 0) {
        return image;
    }
    const QSize size = width >= height ? QSize(limit, static_cast<int>(height / width * limit))
                                       : QSize(static_cast<int>(width / height * limit), limit);
    return JXSocialUtility::imageWithImageSimple(image, size);
}

QImage JXSocialClientAdapter::appIcon()
{
    const auto& bundle = platform::Bundle::main();
    QString name;
    const QVariantMap icons = bundle.infoValue(QStringLiteral("CFBundleIcons")).toMap();
    const QVariantList primary =
        icons.value(QStringLiteral("CFBundlePrimaryIcon")).toMap().value(QStringLiteral("CFBundleIconFiles")).toList();
    if (!primary.isEmpty()) {
        name = primary.first().toString();
    } else if (!bundle.infoValue(QStringLiteral("CFBundleIconFile")).toString().isEmpty()) {
        name = bundle.infoValue(QStringLiteral("CFBundleIconFile")).toString();
    } else {
        const QVariantList files = bundle.infoValue(QStringLiteral("CFBundleIconFiles")).toList();
        name = files.isEmpty() ? QString() : files.first().toString();
    }
    if (name.isEmpty()) {
        return {};
    }
    // An icon the bundle names but does not carry counts as none.
    QString base = name;
    if (base.endsWith(QLatin1String(".png"))) {
        base.chop(4);
    }
    if (!QFileInfo::exists(bundle.resourcePath() + QStringLiteral("/images/") + base + QStringLiteral(".svg"))) {
        return {};
    }
    return ui::Image::named(name).pixels();
}

void JXSocialClientAdapter::convertLink(const QString& statisticsType, const JXSocialShareContent& content,
                                        std::function<void(const QString& link)> send)
{
    hud_ = JXSocialWaitingHUD::showInKeyWindow(QStringLiteral("请稍后"), true);
    std::weak_ptr<bool> alive = alive_;
    const QString url = content.url;
    JXSocialAPIRequest::shareAPIRequest().convertShareUrlWithStatisticsType(
        statisticsType, url, content.appId, content.dovez,
        [this, alive, url, send = std::move(send)](int code, const QString&, const QVariant& response,
                                                   const std::optional<platform::Error>&) {
            if (alive.expired()) {
                return;
            }
            hud_.reset();
            const QString converted = JXSocialUtility::textOf(response.toMap().value(QStringLiteral("url")));
            send(code == 0 && !converted.isEmpty() ? converted : url);
        });
}

void JXSocialClientAdapter::download(const QString& url, std::function<void(const QByteArray& bytes)> done)
{
    hud_ = JXSocialWaitingHUD::showInKeyWindow(QStringLiteral("请稍后"), true);
    std::weak_ptr<bool> alive = alive_;
    JXSocialAPIRequest::shareAPIRequest().getWebDataWithUrl(
        url, [this, alive, done = std::move(done)](int code, const QString&, const QVariant& response,
                                                   const std::optional<platform::Error>&) {
            if (alive.expired()) {
                return;
            }
            hud_.reset();
            done(code == 0 ? response.toByteArray() : QByteArray());
        });
}

void JXSocialClientAdapter::keep(const QString& key, const JXSocialShareContent& content, JXSocialResult result)
{
    shareType_ = key;
    shareUrl_ = content.url;
    statisAppId_ = content.appId;
    dovez_ = content.dovez;
    callback_ = std::move(result);
}

void JXSocialClientAdapter::report(int code, const QString& platform, const QVariant& response,
                                   const std::optional<platform::Error>& error)
{
    JXSocialResult callback = std::move(callback_);
    callback_ = nullptr;
    if (callback) {
        callback(code, platform, response, error);
    }
}

void JXSocialClientAdapter::reportError(const QString& platform, int code, const QString& message)
{
    const auto error = JXSocialError::errorWithErrorCode(code, message);
    if (!callback_) {
        JXSocialUtility::showErrorAlertWithError(error);
        return;
    }
    report(1, platform, {}, error);
}

void JXSocialClientAdapter::reportStatistics(const QString& type)
{
    JXSocialAPIRequest::shareAPIRequest().statisticsShareUrlWithStatisticsType(type, shareUrl_, statisAppId_, dovez_,
                                                                               {});
    shareUrl_.clear();
    statisAppId_.clear();
    dovez_.clear();
}

// WeChat

JXSocialShareWX& JXSocialShareWX::shareWX()
{
    return sharedAdapter<JXSocialShareWX>();
}

void JXSocialShareWX::destroyWX()
{
    destroyAdapter<JXSocialShareWX>();
}

bool JXSocialShareWX::getWXClass()
{
    return JXSocialLibraries::wxApi() != nullptr;
}

bool JXSocialShareWX::isWXAppInstalled()
{
    auto api = JXSocialLibraries::wxApi();
    return api && api->isWXAppInstalled();
}

bool JXSocialShareWX::isWXAppSupportApi()
{
    auto api = JXSocialLibraries::wxApi();
    return api && api->isWXAppSupportApi();
}

void JXSocialShareWX::registerApp(const QString& appId)
{
    if (auto api = JXSocialLibraries::wxApi()) {
        api->registerApp(appId);
    }
}

void JXSocialShareWX::shareToWXWithPlatformType(const QString& key, const JXSocialShareContent& content,
                                                JXSocialResult result)
{
    keep(key, content, std::move(result));
    WXMediaMessage message;
    message.title = content.title;
    const QVariantMap entry = content.lastImage();
    const QImage thumb = entry.value(QStringLiteral("thumb_image")).value<QImage>();
    const QVariant source = entry.value(QStringLiteral("source_image"));
    std::weak_ptr<bool> alive = alive_;
    if (content.contentType == 0) {
        message.description = content.description;
        convertLink(QStringLiteral("weixin"), content, [this, alive, key, message, thumb, source](const QString& link) {
            if (!thumb.isNull() || !source.isValid()) {
                shareWebPage(key, message, link, thumb);
            } else if (source.typeId() == QMetaType::QString) {
                download(source.toString(), [this, key, message, link](const QByteArray& bytes) {
                    shareWebPage(key, message, link, imageOf(bytes));
                });
            } else if (source.typeId() == QMetaType::QImage) {
                shareWebPage(key, message, link, source.value<QImage>());
            } else if (source.typeId() == QMetaType::QByteArray) {
                shareWebPage(key, message, link, imageOf(source.toByteArray()));
            } else {
                reportError(key, 1005, QStringLiteral("微信分享发生错误"));
            }
        });
        return;
    }
    message.description = QStringLiteral("%1,%2").arg(content.description, content.url);
    if (!source.isValid()) {
        reportError(key, 1005, QStringLiteral("微信分享发生错误"));
    } else if (source.typeId() == QMetaType::QString) {
        download(source.toString(), [this, key, message, thumb](const QByteArray& bytes) {
            shareImage(key, message, thumb.isNull() ? imageOf(bytes) : thumb, bytes);
        });
    } else if (source.typeId() == QMetaType::QImage) {
        const QImage image = source.value<QImage>();
        shareImage(key, message, thumb.isNull() ? image : thumb, jpegOf(image));
    } else if (source.typeId() == QMetaType::QByteArray) {
        const QByteArray bytes = source.toByteArray();
        shareImage(key, message, thumb.isNull() ? imageOf(bytes) : thumb, bytes);
    } else {
        reportError(key, 1005, QStringLiteral("微信分享发生错误"));
    }
}

namespace {

/// WeChat takes a large thumbnail as the scaled image, a small one as its JPEG.
void setWXThumb(WXMediaMessage& message, const QImage& thumb)
{
    const QByteArray jpeg = JXSocialClientAdapter::jpegOf(thumb);
    if (jpeg.size() >= kThumbLimitBytes) {
        message.thumbImage = JXSocialClientAdapter::scaledToLimit(thumb, kThumbSide);
    } else {
        message.thumbData = jpeg;
    }
}

int sceneOf(const QString& key)
{
    return key == QLatin1String("weixin_session") ? 0 : 1;
}

} // namespace

void JXSocialShareWX::shareWebPage(const QString& key, WXMediaMessage message, const QString& link, const QImage& thumb)
{
    shareType_ = key;
    message.kind = WXMediaMessage::Kind::Webpage;
    message.webpageUrl = link;
    SendMessageToWXReq request;
    request.scene = sceneOf(key);
    const QImage picture = thumb.isNull() ? appIcon() : thumb;
    if (picture.isNull()) {
        request.bText = true;
        request.text = QStringLiteral("%1 %2").arg(message.description, link);
    } else {
        setWXThumb(message, picture);
        request.message = message;
    }
    send(request);
}

void JXSocialShareWX::shareImage(const QString& key, WXMediaMessage message, const QImage& thumb,
                                 const QByteArray& bytes)
{
    shareType_ = key;
    const bool emoticon = JXSocialUtility::isGifImage(bytes) && key == QLatin1String("weixin_session");
    message.kind = emoticon ? WXMediaMessage::Kind::Emoticon : WXMediaMessage::Kind::Image;
    message.data = bytes;
    if (!thumb.isNull()) {
        setWXThumb(message, thumb);
    }
    SendMessageToWXReq request;
    request.scene = sceneOf(key);
    request.message = message;
    send(request);
}

void JXSocialShareWX::send(const SendMessageToWXReq& request)
{
    auto api = JXSocialLibraries::wxApi();
    JXSocialConfig::currentConfig().handleApp = HandleApp::WeChatShare;
    if (!api || !api->sendReq(request)) {
        // WeChat refused the request: no answer will come.
        JXSocialConfig::currentConfig().handleApp = HandleApp::None;
        reportError(shareType_, 1005, QStringLiteral("微信分享发生错误"));
    }
}

bool JXSocialShareWX::handleOpenURL(const QUrl& url)
{
    JXSocialConfig::currentConfig().handleApp = HandleApp::None;
    auto api = JXSocialLibraries::wxApi();
    return api && api->handleOpenURL(url, this);
}

void JXSocialShareWX::onResp(int errCode)
{
    if (errCode == 0) {
        reportStatistics(QStringLiteral("weixin"));
        report(0, shareType_, {}, std::nullopt);
    } else if (errCode == -2) {
        report(2, shareType_, {}, std::nullopt);
    } else {
        reportError(shareType_, 1005, QStringLiteral("微信分享发生错误"));
    }
    callback_ = nullptr;
}

// QQ

JXSocialShareQQ& JXSocialShareQQ::shareQQ()
{
    return sharedAdapter<JXSocialShareQQ>();
}

void JXSocialShareQQ::destroyQQ()
{
    destroyAdapter<JXSocialShareQQ>();
}

bool JXSocialShareQQ::isQQInstalled()
{
    auto api = JXSocialLibraries::qqApi();
    return api && api->isQQInstalled();
}

bool JXSocialShareQQ::isQQSupportApi()
{
    auto api = JXSocialLibraries::qqApi();
    return api && api->isQQSupportApi();
}

void JXSocialShareQQ::shareToQQWithPlatformType(const QString& key, const JXSocialShareContent& content,
                                                JXSocialResult result)
{
    keep(key, content, std::move(result));
    const QVariantMap entry = content.lastImage();
    const QImage thumb = entry.value(QStringLiteral("thumb_image")).value<QImage>();
    const QVariant source = entry.value(QStringLiteral("source_image"));
    const QString title = content.title;
    const QString description = content.description;
    if (content.contentType == 0) {
        convertLink(QStringLiteral("qqfriend"), content, [=, this](const QString& link) {
            if (!thumb.isNull() || !source.isValid()) {
                shareWebPage(key, link, title, description, thumb);
            } else if (source.typeId() == QMetaType::QString) {
                download(source.toString(), [=, this](const QByteArray& bytes) {
                    shareWebPage(key, link, title, description, imageOf(bytes));
                });
            } else if (source.typeId() == QMetaType::QImage) {
                shareWebPage(key, link, title, description, source.value<QImage>());
            } else if (source.typeId() == QMetaType::QByteArray) {
                shareWebPage(key, link, title, description, imageOf(source.toByteArray()));
            } else {
                reportError(key, 1008, QStringLiteral("QQ分享发生错误"));
            }
        });
        return;
    }
    if (!source.isValid()) {
        reportError(key, 1008, QStringLiteral("QQ分享发生错误"));
    } else if (source.typeId() == QMetaType::QString) {
        download(source.toString(), [=, this](const QByteArray& bytes) {
            shareImage(key, thumb.isNull() ? imageOf(bytes) : thumb, bytes, title, description);
        });
    } else if (source.typeId() == QMetaType::QImage) {
        const QImage image = source.value<QImage>();
        shareImage(key, thumb.isNull() ? image : thumb, jpegOf(image), title, description);
    } else if (source.typeId() == QMetaType::QByteArray) {
        const QByteArray bytes = source.toByteArray();
        shareImage(key, thumb.isNull() ? imageOf(bytes) : thumb, bytes, title, description);
    } else {
        reportError(key, 1008, QStringLiteral("QQ分享发生错误"));
    }
}

void JXSocialShareQQ::shareWebPage(const QString& key, const QString& link, const QString& title,
                                   const QString& description, const QImage& thumb)
{
    QQApiObject message;
    message.url = QUrl(link);
    message.title = title;
    message.description = description;
    const QImage picture = thumb.isNull() ? appIcon() : thumb;
    message.previewImageData = picture.isNull() ? QByteArray() : thumbBytes(picture);
    auto api = JXSocialLibraries::qqApi();
    JXSocialConfig::currentConfig().handleApp = HandleApp::QQShare;
    if (!api) {
        sent(QQApi::SendFailed);
        return;
    }
    sent(key == QLatin1String("qqdenglu") ? api->sendReqToQZone(message) : api->sendReq(message));
}

void JXSocialShareQQ::shareImage(const QString& key, const QImage& thumb, QByteArray bytes, const QString& title,
                                 const QString& description)
{
    if (JXSocialUtility::isGifImage(bytes) && key == QLatin1String("qqdenglu")) {
        bytes = jpegOf(imageOf(bytes));
    }
    QQApiObject message;
    message.isImage = true;
    message.data = bytes;
    message.previewImageData = thumb.isNull() ? QByteArray() : thumbBytes(thumb, true);
    message.title = title;
    message.description = description;
    auto api = JXSocialLibraries::qqApi();
    JXSocialConfig::currentConfig().handleApp = HandleApp::QQShare;
    sent(api ? api->sendReq(message) : QQApi::SendFailed);
}

void JXSocialShareQQ::sent(int code)
{
    if (code != QQApi::MessageContentInvalid && code != QQApi::SendFailed) {
        return; // the QQ app took over
    }
    JXSocialConfig::currentConfig().handleApp = HandleApp::None;
    reportError(shareType_, 1008,
                code == QQApi::MessageContentInvalid ? QStringLiteral("分享的内容是无效的")
                                                     : QStringLiteral("QQ分享发生错误"));
    callback_ = nullptr;
}

bool JXSocialShareQQ::handleOpenURL(const QUrl& url)
{
    JXSocialConfig::currentConfig().handleApp = HandleApp::None;
    auto api = JXSocialLibraries::qqApi();
    return api && api->handleOpenURL(url, this);
}

void JXSocialShareQQ::onResp(int type, const QString& result)
{
    if (type == kQQSendMessageAnswer) {
        // Compared whole: cut to 32 bits, a code such as 2^32 would read as the success 0.
        const std::optional<qint64> code = JXSocialUtility::integerOf(result);
        if (code == 0) {
            reportStatistics(shareType_);
            report(0, shareType_, {}, std::nullopt);
        } else if (code == -4) {
            report(2, shareType_, {}, std::nullopt);
        } else {
            reportError(shareType_, 1008, QStringLiteral("QQ分享发生错误"));
        }
    }
    callback_ = nullptr;
}

// The maker's chat app

JXSocialShareChirpa& JXSocialShareChirpa::shareChirpa()
{
    return sharedAdapter<JXSocialShareChirpa>();
}

void JXSocialShareChirpa::destroyChirpa()
{
    destroyAdapter<JXSocialShareChirpa>();
}

JXSocialShareChirpa::JXSocialShareChirpa()
{
    if (auto library = JXSocialLibraries::chirpa()) {
        library->registerApp(JXSocialConfig::currentConfig().apiKey);
    }
}

bool JXSocialShareChirpa::getChirpaClass()
{
    return JXSocialLibraries::chirpa() != nullptr;
}

bool JXSocialShareChirpa::isChirpaAppInstalled()
{
    auto library = JXSocialLibraries::chirpa();
    return library && library->canOpenChirpa();
}

void JXSocialShareChirpa::shareToChirpaWithContent(const JXSocialShareContent& content, JXSocialResult result)
{
    keep(QStringLiteral("chirpa"), content, std::move(result));
    const QVariantMap entry = content.lastImage();
    const QImage thumb = entry.value(QStringLiteral("thumb_image")).value<QImage>();
    const QVariant source = entry.value(QStringLiteral("source_image"));
    const QString platform = QStringLiteral("chirpa");
    if (content.contentType == 0) {
        ChirpaRequest request;
        request.title = content.title;
        request.desc = content.description;
        convertLink(QStringLiteral("chirpa"), content, [=, this](const QString& link) mutable {
            request.linkUrl = link;
            if (source.typeId() == QMetaType::QString && thumb.isNull()) {
                request.thumbUrl = source.toString();
                if (request.thumbUrl.isNull()) {
                    request.thumbData = pngOf(appIcon());
                }
            } else if (!thumb.isNull() || !source.isValid() || source.typeId() == QMetaType::QImage ||
                       source.typeId() == QMetaType::QByteArray) {
                QImage image = thumb;
                if (image.isNull() && source.typeId() == QMetaType::QImage) {
                    image = source.value<QImage>();
                } else if (image.isNull() && source.typeId() == QMetaType::QByteArray) {
                    image = imageOf(source.toByteArray());
                }
                request.thumbData = image.isNull() ? pngOf(appIcon()) : thumbBytes(image);
            } else {
                reportError(platform, 1011, QStringLiteral("Chirpa分享发生错误"));
                return;
            }
            send(request);
        });
        return;
    }
    ChirpaRequest request;
    request.isPicture = true;
    request.title = content.title;
    if (!source.isValid()) {
        request.imageUrl = content.url;
    } else if (source.typeId() == QMetaType::QString) {
        request.imageUrl = source.toString();
        if (request.imageUrl.isNull()) {
            request.thumbData = pngOf(appIcon());
        }
    } else if (source.typeId() == QMetaType::QImage || source.typeId() == QMetaType::QByteArray) {
        const QImage image =
            source.typeId() == QMetaType::QImage ? source.value<QImage>() : imageOf(source.toByteArray());
        if (image.isNull()) {
            request.imageData = pngOf(appIcon());
        } else {
            const QByteArray jpeg = jpegOf(image);
            // A very large picture goes scaled, still as the picture itself.
            request.imageData =
                jpeg.size() >= kChirpaPictureLimitBytes ? jpegOf(scaledToLimit(image, kChirpaPictureSide)) : jpeg;
        }
    } else {
        reportError(platform, 1011, QStringLiteral("Chirpa分享发生错误"));
        return;
    }
    send(request);
}

void JXSocialShareChirpa::send(const ChirpaRequest& request)
{
    auto library = JXSocialLibraries::chirpa();
    JXSocialConfig::currentConfig().handleApp = HandleApp::ChirpaShare;
    if (!library || !library->shareRequest(request)) {
        JXSocialConfig::currentConfig().handleApp = HandleApp::None;
        if (callback_) {
            reportError(QStringLiteral("chirpa"), 1011, QStringLiteral("Chirpa分享发生错误"));
        }
    }
}

bool JXSocialShareChirpa::handleOpenURL(const QUrl& url)
{
    JXSocialConfig::currentConfig().handleApp = HandleApp::None;
    auto library = JXSocialLibraries::chirpa();
    return library && library->handleOpenURL(url, this);
}

void JXSocialShareChirpa::didShareResult(int code)
{
    if (code == 0) {
        reportStatistics(QStringLiteral("chirpa"));
        report(0, QStringLiteral("chirpa"), {}, std::nullopt);
    } else if (code == 2) {
        report(2, QStringLiteral("chirpa"), {}, std::nullopt);
    } else {
        reportError(QStringLiteral("chirpa"), 1011, QStringLiteral("Chirpa分享发生错误"));
    }
    callback_ = nullptr;
}

} // namespace social
