#include "core/transfer/cdn_manage.h"

#include "core/service/http_facade.h"
#include "core/service/upload_requests.h"

#include "platform/runtime/registry.h"

JXCDNManage& JXCDNManage::sharedJXCDNManage()
{
    return platform::shared<JXCDNManage>();
}

std::optional<QString> JXCDNManage::getUploadCDNHost() const
{
    std::lock_guard lock(mutex_);
    return host_;
}

QString JXCDNManage::getUploadCDNClientIp() const
{
    std::lock_guard lock(mutex_);
    return clientIp_;
}

QStringList JXCDNManage::getUploadCDNServer() const
{
    std::lock_guard lock(mutex_);
    return servers_;
}

void JXCDNManage::getUploadCDN()
{
    unsigned asked = 0;
    {
        std::lock_guard lock(mutex_);
        host_.reset();
        servers_.clear();
        asked = ++generation_;
    }
    auto callBack = std::make_shared<HttpCallBack>();
    {
        // Its own lock: a running reply holds the link and takes mutex_.
        std::lock_guard lock(replyMutex_);
        reply_ = callBack->tieToOwner();
    }
    callBack->setDoneBlock([this, asked](const RequestResult& result, RequestTag) {
        auto model = result.model<CDNRequestModel>();
        if (!model) {
            return;
        }
        std::lock_guard lock(mutex_);
        if (asked != generation_) {
            return;
        }
        host_ = model->host(); // a reply without "host" leaves it unknown, so the next start asks again
        clientIp_ = model->clientip().value_or(QString());
        for (const QVariant& server : model->uploadServerList()) {
            servers_.append(server.toString());
        }
    });
    HTTPFacade::getUploadCDN(callBack);
}
