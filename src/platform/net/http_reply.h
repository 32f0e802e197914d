#pragma once
/// What came back for one request: status, headers, body and the byte counts of the transfer.

#include "platform/net/http_headers.h"

#include <QByteArray>
#include <QString>

#include <limits>

namespace platform {

struct HttpReply {
    int status = 0;
    HttpHeaders headers; // of the last response, after redirects
    QString url;         // where the last response came from
    QByteArray body;     // empty for a download that went to its file

    qint64 bytesRead = 0;        // body bytes read in this connection
    qint64 resumedFrom = 0;      // size of the partial file that a download continued
    qint64 announcedLength = -1; // the reply's Content-Length; -1 when it announced none
    qint64 bytesSent = 0;        // request body bytes sent
    qint64 bodyLength = 0;       // length of the whole request body

    /// The body decoded in the charset that Content-Type declares, else ISO Latin 1.
    QString text() const;
    /// The charset that Content-Type declares, lower-case; empty when none.
    QString charset() const;
    /// The body is the UTF-8 form of text(), so that it can be read as UTF-8 without decoding it first: valid
    /// UTF-8 in a declared UTF-8 charset, or ASCII alone without a charset.
    bool bodyIsUtf8Text() const;
};

/// Download progress; the totals count the resumed part, so they describe the whole file.
struct HttpProgress {
    qint64 bytesRead = 0;        // in this connection
    qint64 announcedLength = -1; // of this reply
    qint64 resumedFrom = 0;

    qint64 totalReceived() const { return resumedFrom + bytesRead; }
    /// -1 when unknown: no length announced, or one that passes the largest size with the resumed part.
    qint64 totalExpected() const
    {
        const bool known = announcedLength >= 0 && announcedLength <= std::numeric_limits<qint64>::max() - resumedFrom;
        return known ? resumedFrom + announcedLength : -1;
    }
};

} // namespace platform
