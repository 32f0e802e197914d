#include "core/util/localized_string.h"

#include "platform/storage/bundle.h"

QString localizedString(const QString& key)
{
    return platform::Bundle::main().localizedString(key);
}
