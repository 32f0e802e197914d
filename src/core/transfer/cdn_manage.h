#pragma once
/// The upload host, the client address and the upload servers of the last "locateupload" reply.

#include "core/util/base_manage.h"

#include "platform/runtime/connection.h"

#include <QString>
#include <QStringList>

#include <mutex>
#include <optional>

class JXCDNManage : public BaseManage {
public:
    static JXCDNManage& sharedJXCDNManage();

    std::optional<QString> getUploadCDNHost() const;
    QString getUploadCDNClientIp() const;
    QStringList getUploadCDNServer() const;

    /// Forgets host and servers at once, then asks the service again; a failed reply leaves them empty.
    void getUploadCDN();

private:
    mutable std::mutex mutex_;
    std::optional<QString> host_;
    QString clientIp_;
    QStringList servers_;
    unsigned generation_ = 0; // a reply to an older ask is dropped
    std::mutex replyMutex_;
    platform::Connection reply_;
};
