#include "core/service/file_meta_models.h"

#include "core/service/default_configuration.h"
#include "core/util/crypte_tool.h"

#include <QStringDecoder>

std::optional<QString> FileMetaRequestModel::server_filename() const
{
    const auto full = path();
    if (full) {
        const auto slash = full->lastIndexOf('/');
        if (slash >= 0 && slash != full->size() - 1) {
            return full->mid(slash + 1);
        }
    }
    return stringValueForKey("server_filename");
}

QDateTime FileMetaRequestModel::dateOf(const QString& key) const
{
    return QDateTime::fromSecsSinceEpoch(static_cast<qint64>(longValueForKey(key)), Qt::UTC);
}

QDateTime MailoGroupFileShareRequestModel::msg_time() const
{
    const QVariant value = attributeForKey("msg_ctime");
    if (value.typeId() == QMetaType::QDateTime) {
        return value.toDateTime();
    }
    return QDateTime::fromMSecsSinceEpoch(static_cast<qint64>(longValueForKey("msg_ctime")), Qt::UTC);
}

namespace sharerules {

QVariant thumbUrl(const BaseRequestModel& model)
{
    const auto thumbs = model.dictionaryValueForKey("thumbs");
    if (!thumbs) {
        return {};
    }
    const QVariant url = thumbs->value("url2");
    return url.typeId() == QMetaType::QString ? url : QVariant();
}

QVariant downloadLink(const BaseRequestModel& model)
{
    const auto text = model.stringValueForKey("dlink");
    if (!text || text->isEmpty()) {
        return {};
    }
    auto cipher = QByteArray::fromBase64Encoding(text->toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
    QByteArray bytes;
    if (cipher) {
        bytes = *cipher;
    } else if (auto lenient = CrypteTool::dataWithBase64EncodedString(*text)) {
        bytes = *lenient;
    } else {
        return {};
    }
    if (bytes.isEmpty()) {
        return {};
    }
    auto plain = CrypteTool::RC4Encrypt(bytes, DefaultConfiguration::sharedDefaultConfiguration().linkKey());
    if (!plain) {
        return {};
    }
    QStringDecoder decoder(QStringDecoder::Utf8);
    const QString decoded = decoder.decode(*plain);
    if (decoder.hasError()) {
        return {};
    }
    return decoded;
}

} // namespace sharerules
