#pragma once
/// Resolves a web page URL to a playable URL through the page-sniffing service; answers as notifications.

#include "platform/net/http_client.h"

#include <QString>

#include <map>
#include <mutex>

namespace player {

class ZavuvezudodaSniff {
public:
    ZavuvezudodaSniff() = default;
    static ZavuvezudodaSniff& sharedUtilities();
    /// The sniffing service's address; without one the deployment's is used.
    static void setServiceUrl(const QString& url);

    /// Starts the request through the shared HTTP client; the token names it for cancel and remove. The answer
    /// is posted on the main queue.
    QString sniffVideoSourceURL(const QString& pageUrl);
    /// Cancels the request: nothing is posted for it.
    void cancel(const QString& token);
    /// Forgets the request; it still runs and posts its answer.
    void remove(const QString& token);
    /// Posts the outcome of one reply (status 0: the request failed, with `error` as the object).
    static void handleReply(int status, const QByteArray& body, const QString& error);

private:
    std::mutex mutex_;
    std::map<QString, platform::HttpTask> requests_;
};

} // namespace player
