#include "core/util/localized_string.h"

QString localizedString(const QString& key)
{
    Q_UNUSED(key);
    return QString("");
}
