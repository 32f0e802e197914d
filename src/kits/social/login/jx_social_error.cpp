#include "kits/social/login/jx_social_error.h"

#include "kits/social/login/jx_social_utility.h"

#include <algorithm>
#include <limits>

namespace social {

platform::Error JXSocialError::errorWithErrorCode(int code, const QString& message)
{
    platform::Error error = platform::makeError(QString::fromLatin1(kSocialErrorDomain), code, message);
    if (!message.isNull()) {
        error.info.insert(QStringLiteral("error_msg"), message);
    }
    return error;
}

platform::Error JXSocialError::errorWithResponseInfo(const QVariantMap& reply)
{
    const auto code = JXSocialUtility::integerOf(reply.value(QStringLiteral("error_code")));
    const QString message = JXSocialUtility::textOf(reply.value(QStringLiteral("error_msg")));
    platform::Error error =
        platform::makeError(QString::fromLatin1(kSocialErrorDomain), codeOf(code.value_or(0)), message);
    if (!message.isNull()) {
        error.info.insert(QStringLiteral("error_msg"), message);
    }
    return error;
}

int JXSocialError::codeOf(qint64 code)
{
    return static_cast<int>(std::clamp<qint64>(code, std::numeric_limits<int>::min(), std::numeric_limits<int>::max()));
}

QString JXSocialError::localizedDescription(const platform::Error& error)
{
    if (!error.message.isEmpty()) {
        return error.message;
    }
    return QStringLiteral("The operation couldn't be completed. (%1 error %2.)").arg(error.domain).arg(error.code);
}

} // namespace social
