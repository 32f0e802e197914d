#include "core/feed/feed_hooks.h"

#include "core/util/localized_string.h"
#include "platform/runtime/registry.h"

FeedHooks& FeedHooks::shared()
{
    return platform::shared<FeedHooks>();
}

void FeedHooks::toast(const QString& textKey) const
{
    if (showFailureToast) {
        showFailureToast(localizedString(textKey), ToastDuration);
    }
}

void FeedHooks::successToast(const QString& textKey) const
{
    if (showSuccessToast) {
        showSuccessToast(localizedString(textKey), ToastDuration);
    }
}
