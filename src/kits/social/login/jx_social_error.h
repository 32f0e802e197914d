#pragma once
/// The social kit's error objects: domain "Korvo Social SDK", a code and a Chinese message.

#include "platform/runtime/result.h"

#include <QString>
#include <QVariantMap>

namespace social {

inline constexpr const char* kSocialErrorDomain = "Korvo Social SDK";

class JXSocialError {
public:
    /// An error of the kit; a given message also lands in the info under "error_msg".
    static platform::Error errorWithErrorCode(int code, const QString& message = {});
    /// The error an open-API reply describes with "error_code" and "error_msg".
    static platform::Error errorWithResponseInfo(const QVariantMap& reply);
    /// A peer's error code as an error's code: one beyond 32 bits keeps its sign at the end of the range, so that it
    /// never reads as another code (2^32 as 0).
    static int codeOf(qint64 code);
    /// The message when one was given, else a generic description of domain and code.
    static QString localizedDescription(const platform::Error& error);
};

} // namespace social
