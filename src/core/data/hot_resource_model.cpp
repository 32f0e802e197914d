#include "core/data/hot_resource_model.h"

namespace {

void insertText(QVariantMap& archive, const char* key, const QString& text)
{
    if (!text.isNull()) {
        archive.insert(QLatin1String(key), text);
    }
}

QString textOf(const QVariantMap& archive, const char* key)
{
    const QVariant value = archive.value(QLatin1String(key));
    return value.isValid() && !value.isNull() ? value.toString() : QString();
}

} // namespace

QVariantMap HotResourceModel::encode() const
{
    QVariantMap archive;
    insertText(archive, "ID", ID);
    insertText(archive, "title", title);
    insertText(archive, "desc", desc);
    insertText(archive, "url", url);
    insertText(archive, "logoUrl", logoUrl);
    insertText(archive, "originalUrl", originalUrl);
    archive.insert(QStringLiteral("type"), static_cast<quint32>(type));
    return archive;
}

HotResourceModel HotResourceModel::decode(const QVariantMap& archive)
{
    HotResourceModel resource;
    resource.ID = textOf(archive, "ID");
    resource.title = textOf(archive, "title");
    resource.desc = textOf(archive, "desc");
    resource.url = textOf(archive, "url");
    resource.logoUrl = textOf(archive, "logoUrl");
    resource.originalUrl = textOf(archive, "originalUrl");
    resource.type = static_cast<int>(archive.value(QStringLiteral("type")).toUInt());
    return resource;
}
