#include "core/data/hot_resource_model.h"

namespace {

void encodeText(platform::KeyedArchiver& archiver, const char* key, const QString& text)
{
    archiver.encode(QLatin1String(key), text.isNull() ? QVariant() : QVariant(text));
}

QString textOf(const platform::KeyedUnarchiver& unarchiver, const char* key)
{
    const QVariant value = unarchiver.decode(QLatin1String(key));
    return value.isValid() && !value.isNull() ? value.toString() : QString();
}

const bool archiveRegistered = [] {
    platform::registerArchivableClass<HotResourceModel>(QStringLiteral("HotResourceModel"));
    return true;
}();

} // namespace

void HotResourceModel::encodeWith(platform::KeyedArchiver& archiver) const
{
    encodeText(archiver, "ID", ID);
    encodeText(archiver, "title", title);
    encodeText(archiver, "desc", desc);
    encodeText(archiver, "url", url);
    encodeText(archiver, "logoUrl", logoUrl);
    encodeText(archiver, "originalUrl", originalUrl);
    archiver.encode(QStringLiteral("type"), static_cast<quint32>(type));
}

void HotResourceModel::decodeWith(const platform::KeyedUnarchiver& unarchiver)
{
    ID = textOf(unarchiver, "ID");
    title = textOf(unarchiver, "title");
    desc = textOf(unarchiver, "desc");
    url = textOf(unarchiver, "url");
    logoUrl = textOf(unarchiver, "logoUrl");
    originalUrl = textOf(unarchiver, "originalUrl");
    type = static_cast<int>(unarchiver.decode(QStringLiteral("type")).toUInt());
}
