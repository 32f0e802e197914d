#include "platform/ui/resources.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>

namespace ui {

QString resourceFolder()
{
    const QString fromEnvironment = qEnvironmentVariable("REELIX_RESOURCES");
    if (!fromEnvironment.isEmpty()) {
        return QDir::cleanPath(fromEnvironment);
    }
    if (QCoreApplication::instance()) {
        const QString installed = QCoreApplication::applicationDirPath() + QStringLiteral("/../share/reelix");
        if (QFileInfo(installed).isDir()) {
            return QDir::cleanPath(installed);
        }
    }
    return QStringLiteral(REELIX_SOURCE_RESOURCES);
}

QString resourcePath(const QString& relative)
{
    return resourceFolder() + u'/' + relative;
}

} // namespace ui
