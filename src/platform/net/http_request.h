#pragma once
/// What the HTTP client is asked to fetch or send: a value that is built, then handed to HttpClient.

#include "platform/net/http_headers.h"

#include <QByteArray>
#include <QString>
#include <QVariantMap>

#include <chrono>
#include <cstdint>
#include <optional>
#include <utility>
#include <vector>

namespace platform {

/// The order in which waiting requests take a free slot of the shared queue.
enum class HttpPriority : int { VeryLow = -8, Low = -4, Normal = 0, High = 4, VeryHigh = 8 };

struct HttpFilePart {
    QString name; // the form field
    QByteArray data;
    QString fileName = QStringLiteral("file");
    QString contentType = QStringLiteral("application/octet-stream");
};

struct HttpDownload {
    QString destination; // moved here when the whole reply has arrived
    QString partial;     // written while it arrives; kept after a failure so that the next attempt resumes
    bool resume = true;  // continue a partial file with a Range request
    bool refuseCompressed = true;
};

struct HttpRequest {
    static constexpr std::chrono::seconds DefaultIdleTimeout{30};
    /// A reply body kept in memory fails the request once it grows past this; a download's file has no bound.
    static constexpr qint64 DefaultMaxBodyBytes = 64LL * 1024 * 1024;

    HttpRequest() = default;
    explicit HttpRequest(QString address) : url(std::move(address)) {}

    /// Sent exactly as given: nothing is encoded again. Only http and https.
    QString url;

    // The body. A raw body wins over fields and files; files make it multipart (fields first).
    // The request is a POST when there is a body, a GET otherwise.
    std::vector<std::pair<QString, QString>> fields;
    std::vector<HttpFilePart> files;
    QByteArray body;
    QString bodyContentType; // for the raw body; empty gives application/x-www-form-urlencoded

    HttpHeaders headers;                                   // values holding CR or LF are refused
    QString userAgent;                                     // empty: the client's default
    bool useCookieStore = true;                            // send stored cookies and keep the reply's
    std::chrono::seconds idleTimeout = DefaultIdleTimeout; // fails when no byte moves for this long
    // Fails once the request has run this long on the platform clock, however its bytes move; none by default.
    // A request past it is not retried.
    std::optional<std::chrono::seconds> totalTimeout;
    int retriesAfterTimeout = 0;
    HttpPriority priority = HttpPriority::Normal;
    std::int32_t tag = 0;
    QVariantMap userInfo;
    bool hideActivityIndicator = false;
    std::optional<HttpDownload> download;
    bool headOnly = false; // a HEAD request: the reply's headers, no body
    qint64 maxBodyBytes = DefaultMaxBodyBytes;

    bool isPost() const { return !body.isEmpty() || !fields.empty() || !files.empty(); }
};

} // namespace platform
