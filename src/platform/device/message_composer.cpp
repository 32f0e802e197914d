#include "platform/device/message_composer.h"

#include "platform/device/other_apps.h"

#include <QUrlQuery>

namespace platform {

namespace {

Error composeError(ComposeError code, const QString& message)
{
    return makeError(QString::fromLatin1(kMessageComposerErrorDomain), static_cast<int>(code), message);
}

} // namespace

QUrl MessageComposer::mailtoUrl(const MailMessage& message)
{
    QUrl url;
    url.setScheme(QStringLiteral("mailto"));
    url.setPath(message.to.join(QLatin1Char(',')));
    QUrlQuery query;
    if (!message.cc.isEmpty()) {
        query.addQueryItem(QStringLiteral("cc"),
                           QString::fromLatin1(QUrl::toPercentEncoding(message.cc.join(QLatin1Char(',')), "@,")));
    }
    if (!message.subject.isEmpty()) {
        query.addQueryItem(QStringLiteral("subject"), QString::fromLatin1(QUrl::toPercentEncoding(message.subject)));
    }
    if (!message.body.isEmpty()) {
        query.addQueryItem(QStringLiteral("body"), QString::fromLatin1(QUrl::toPercentEncoding(message.body)));
    }
    url.setQuery(query.query(QUrl::FullyEncoded), QUrl::StrictMode);
    return url;
}

bool MessageComposer::canSendMail()
{
    return OtherApps::shared().canOpenUrl(QUrl(QStringLiteral("mailto:")));
}

Status MessageComposer::composeMail(const MailMessage& message)
{
    if (message.hasAttachments) {
        return composeError(ComposeError::Unsupported, QStringLiteral("mail with attachments is not available here"));
    }
    if (!canSendMail()) {
        return composeError(ComposeError::NotAvailable, QStringLiteral("this desktop has no mail program"));
    }
    return OtherApps::shared().openUrl(mailtoUrl(message));
}

Status MessageComposer::composeText(const QStringList&, const QString&)
{
    return composeError(ComposeError::NotAvailable, QStringLiteral("text messages are not available here"));
}

} // namespace platform
