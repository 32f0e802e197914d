#include "platform/ui/resources.h"

#include "platform/storage/bundle.h"

namespace ui {

QString resourceFolder()
{
    return platform::Bundle::main().resourcePath();
}

QString resourcePath(const QString& relative)
{
    return resourceFolder() + u'/' + relative;
}

} // namespace ui
