#pragma once
/// The byte operations of the feedback wire format: AES-128 in CBC mode with zero padding, and its Base64 forms.

#include <QByteArray>
#include <QString>
#include <optional>

namespace feedback {

/// Key and IV texts give their first 16 UTF-8 bytes, padded with zero bytes. The plain bytes are padded with
/// zeros to a whole number of blocks (none when already whole). Nothing on a cipher failure.
std::optional<QByteArray> aes128Encrypt(const QByteArray& plain, const QString& key, const QString& iv);
/// Cuts the result after its last non-zero byte; a length that is no whole number of blocks gives nothing.
std::optional<QByteArray> aes128Decrypt(const QByteArray& cipher, const QString& key, const QString& iv);

/// Standard Base64 with "=" padding and no line breaks.
QString fennBase64EncodedString(const QByteArray& data);
/// With `separateLines`, lines of 64 characters joined by CR LF, none after the last.
QString base64EncodedStringWithSeparateLines(const QByteArray& data, bool separateLines);
/// Skips every character outside the alphabet; a dangling last character gives nothing.
QByteArray dataFromBase64String(const QString& text);

} // namespace feedback
