#pragma once
/// Pasteboards: the general one (the desktop's clipboard where a GUI runs) and named ones that the app's parts share.

#include <QByteArray>
#include <QString>
#include <QUrl>

#include <map>
#include <memory>
#include <mutex>
#include <optional>

namespace platform {

class Pasteboard {
public:
    /// The general pasteboard of the current registry.
    static Pasteboard& general();
    /// The pasteboard of that name; none when it does not exist and `create` is false.
    static Pasteboard* named(const QString& name, bool create);
    static void remove(const QString& name);

    QString name() const { return name_; }

    std::optional<QString> string() const;
    void setString(const QString& text);
    std::optional<QUrl> url() const;
    void setUrl(const QUrl& url);
    /// Items of other types, under the type's name (a MIME type, or any name the app agrees on).
    std::optional<QByteArray> data(const QString& type) const;
    void setData(const QString& type, const QByteArray& bytes);
    /// Grows with every change made through this object.
    int changeCount() const;

    explicit Pasteboard(QString name, bool systemBacked);

private:
    bool usesSystemClipboard() const;

    QString name_;
    bool systemBacked_;
    mutable std::mutex mutex_;
    std::map<QString, QByteArray> items_;
    int changes_ = 0;
};

} // namespace platform
