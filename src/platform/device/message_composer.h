#pragma once
/// Mail and text messages: mail goes to the desktop's mail program through a mailto link; texts are not available.

#include "platform/runtime/result.h"

#include <QString>
#include <QStringList>
#include <QUrl>

namespace platform {

inline constexpr const char* kMessageComposerErrorDomain = "MessageComposerErrorDomain";

enum class ComposeError : int { NotAvailable = 1, Unsupported = 2 };

struct MailMessage {
    QStringList to;
    QStringList cc;
    QString subject;
    QString body;
    bool hasAttachments = false; // a mailto link cannot carry them
};

class MessageComposer {
public:
    static bool canSendMail();
    /// Opens the desktop's mail program with the message filled in; the user sends it from there.
    static Status composeMail(const MailMessage& message);
    /// The link that composeMail opens.
    static QUrl mailtoUrl(const MailMessage& message);

    /// A desktop has no text messaging.
    static bool canSendText() { return false; }
    static Status composeText(const QStringList& recipients, const QString& body);
};

} // namespace platform
