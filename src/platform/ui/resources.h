#pragma once
/// Where the view layer finds its resource files; the one place that knows, so it can move to the bundle.

#include <QString>

namespace ui {

/// The folder of the app's resources: $REELIX_RESOURCES, else <exe>/../share/reelix, else the source tree.
QString resourceFolder();

/// The full path of a file below the resource folder; `relative` comes from our own code, never from outside.
QString resourcePath(const QString& relative);

} // namespace ui
