#pragma once
/// Turns an image link from the service into a URL the image views may load: http and https only.

#include <QString>
#include <QUrl>

/// An empty URL for anything but an absolute http or https link, so that the placeholder stays.
QUrl feedImageUrl(const QString& link);
