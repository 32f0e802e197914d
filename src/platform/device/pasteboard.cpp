#include "platform/device/pasteboard.h"

#include "platform/runtime/dispatch.h"
#include "platform/runtime/registry.h"

#include <QClipboard>
#include <QCoreApplication>
#include <QGuiApplication>
#include <QMimeData>

namespace platform {

namespace {

const char* const kTextType = "text/plain";
const char* const kUrlType = "text/uri-list";

QString mimeTypeFor(const QString& type)
{
    return type.contains(QLatin1Char('/')) ? type : QStringLiteral("application/x-pasteboard-") + type;
}

struct PasteboardStore {
    std::mutex mutex;
    std::unique_ptr<Pasteboard> general;
    std::map<QString, std::unique_ptr<Pasteboard>> named;
};

} // namespace

Pasteboard::Pasteboard(QString name, bool systemBacked) : name_(std::move(name)), systemBacked_(systemBacked) {}

Pasteboard& Pasteboard::general()
{
    auto& store = shared<PasteboardStore>();
    std::lock_guard lock(store.mutex);
    if (!store.general) {
        store.general = std::make_unique<Pasteboard>(QStringLiteral("general"), true);
    }
    return *store.general;
}

Pasteboard* Pasteboard::named(const QString& name, bool create)
{
    auto& store = shared<PasteboardStore>();
    std::lock_guard lock(store.mutex);
    auto found = store.named.find(name);
    if (found != store.named.end()) {
        return found->second.get();
    }
    if (!create) {
        return nullptr;
    }
    return store.named.emplace(name, std::make_unique<Pasteboard>(name, false)).first->second.get();
}

void Pasteboard::remove(const QString& name)
{
    auto& store = shared<PasteboardStore>();
    std::lock_guard lock(store.mutex);
    store.named.erase(name);
}

bool Pasteboard::usesSystemClipboard() const
{
    return systemBacked_ && qobject_cast<QGuiApplication*>(QCoreApplication::instance()) != nullptr;
}

std::optional<QString> Pasteboard::string() const
{
    const auto bytes = data(QString::fromLatin1(kTextType));
    return bytes ? std::optional<QString>(QString::fromUtf8(*bytes)) : std::nullopt;
}

void Pasteboard::setString(const QString& text)
{
    setData(QString::fromLatin1(kTextType), text.toUtf8());
}

std::optional<QUrl> Pasteboard::url() const
{
    const auto bytes = data(QString::fromLatin1(kUrlType));
    if (!bytes) {
        return std::nullopt;
    }
    // A URI list holds one URL a line; comment lines start with '#'.
    for (const QByteArray& line : bytes->split('\n')) {
        const QByteArray trimmed = line.trimmed();
        if (!trimmed.isEmpty() && !trimmed.startsWith('#')) {
            QUrl url = QUrl::fromEncoded(trimmed);
            return url.isValid() ? std::optional<QUrl>(url) : std::nullopt;
        }
    }
    return std::nullopt;
}

void Pasteboard::setUrl(const QUrl& url)
{
    setData(QString::fromLatin1(kUrlType), url.toEncoded() + "\r\n");
}

std::optional<QByteArray> Pasteboard::data(const QString& type) const
{
    const QString mime = mimeTypeFor(type);
    if (usesSystemClipboard()) {
        std::optional<QByteArray> result;
        runOnMainAndWait([&] {
            const QMimeData* content = QGuiApplication::clipboard()->mimeData();
            if (content && content->hasFormat(mime)) {
                result = content->data(mime);
            }
        });
        return result;
    }
    std::lock_guard lock(mutex_);
    auto found = items_.find(mime);
    return found == items_.end() ? std::nullopt : std::optional<QByteArray>(found->second);
}

void Pasteboard::setData(const QString& type, const QByteArray& bytes)
{
    const QString mime = mimeTypeFor(type);
    {
        std::lock_guard lock(mutex_);
        ++changes_;
        if (!usesSystemClipboard()) {
            items_.clear(); // a pasteboard holds one item, in whatever types it was given
            items_[mime] = bytes;
            return;
        }
    }
    runOnMainAndWait([&] {
        auto* content = new QMimeData;
        if (mime == QLatin1String(kUrlType)) {
            content->setUrls({QUrl::fromEncoded(bytes.trimmed())});
        } else {
            content->setData(mime, bytes);
        }
        QGuiApplication::clipboard()->setMimeData(content); // the clipboard owns it
    });
}

int Pasteboard::changeCount() const
{
    std::lock_guard lock(mutex_);
    return changes_;
}

} // namespace platform
