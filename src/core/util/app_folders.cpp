#include "core/util/app_folders.h"

#include <QCoreApplication>
#include <QDir>

QString appHomeFolder()
{
    return QDir::homePath();
}

QString documentsFolder()
{
    return QDir(appHomeFolder()).filePath(QStringLiteral("Documents"));
}

QString appBundleIdentifier()
{
    return QCoreApplication::organizationDomain();
}

QString appDisplayName()
{
    return QCoreApplication::applicationName();
}
