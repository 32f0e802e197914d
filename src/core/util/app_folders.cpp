#include "core/util/app_folders.h"

#include "platform/storage/bundle.h"
#include "platform/storage/sandbox.h"

QString appHomeFolder()
{
    return platform::Sandbox::current().root();
}

QString documentsFolder()
{
    return platform::Sandbox::current().documents();
}

QString appBundleIdentifier()
{
    return platform::Bundle::main().identifier();
}

QString appDisplayName()
{
    return platform::Bundle::main().displayName();
}
