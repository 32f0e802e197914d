#pragma once
/// Small algorithms the whole social kit shares: URL parameters, form escaping, digests and the request
/// signature, Base64, device names, the network check and the error alert.

#include "platform/runtime/result.h"

#include <QByteArray>
#include <QDateTime>
#include <QSize>
#include <QString>
#include <QVariant>
#include <QVariantMap>

#include <optional>

class QImage;

namespace social {

class JXSocialUtility {
public:
    /// Pairs split at "&" and "="; a piece that is not exactly two parts, or whose value is badly escaped, is
    /// skipped. Later keys win.
    static QVariantMap parseURLParams(const QString& query);
    /// The value of the parameter named exactly `name` in the URL's query, unescaped; none when absent.
    static std::optional<QString> getValueStringFromUrl(const QString& url, const QString& name);
    static QString md5HexDigest(const QString& text);
    /// Percent-escapes every UTF-8 byte but letters, digits and - _ . ! ~ * ' ( ) $.
    static QString encodeString(const QString& text);
    /// Escapes all but letters, digits and - _ . ~ (the query form).
    static QString encodeQueryValue(const QString& text);
    /// Now plus the text's integer value in seconds; the far future when that is 0; none for a null text.
    static std::optional<QDateTime> getDateFromString(const QString& seconds);
    static bool isExistenceNetwork();
    static void showErrorAlertWithError(const platform::Error& error);
    /// Loads an image of a kit bundle by its path inside it; a null image when either is missing.
    static QImage getSourceImage(const QString& path, const QString& bundleName);
    static QImage imageWithImageSimple(const QImage& image, QSize size);
    static QString generateURL(const QString& base, const QVariantMap& params);
    static QString getMacAddress();
    static QString getMachine();
    /// The marketing name for a hardware model identifier.
    static QString machineName(const QString& hardwareModel);
    static int getDevicePpi();
    static int devicePpiForName(const QString& name);
    /// MD5 hex of key=value of each text value, keys sorted without case, then the secret.
    static QString generateSig(const QVariantMap& params, const QString& secret);
    /// Standard Base64 with padding; a null text for no bytes.
    static QString stringByEncodingData(const QByteArray& bytes);
    static bool isGifImage(const QByteArray& bytes);

    /// Reply fields may come as text or as numbers; null and other kinds count as absent (a null text).
    static QString textOf(const QVariant& value);
    static std::optional<qint64> integerOf(const QVariant& value);
    /// The number a text begins with, after leading blanks ("2.1.0" is 2.1); 0 when it begins with none.
    static double leadingNumber(const QString& text);
};

} // namespace social
