#pragma once
/// Where the view layer finds its images and QML: the resource folder of the app's bundle, beside the string table.

#include <QString>

namespace ui {

/// The bundle's resource path (platform::Bundle::main()).
QString resourceFolder();

/// The full path of a file below the resource folder; `relative` comes from our own code, never from outside.
QString resourcePath(const QString& relative);

} // namespace ui
