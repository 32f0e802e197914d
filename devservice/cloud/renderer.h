#pragma once
/// Renders a short music video: H.264 and AAC in MP4, the pictures upright with a slow pan and
/// cross-fades, a colour tint and a synthesised tune; and a JPEG cover of its first picture.

#include <QByteArray>
#include <QColor>
#include <QImage>
#include <QList>

#include <string>

namespace devservice::cloud {

struct RenderRequest {
    QList<QImage> pictures; // upright already
    QColor tint;            // alpha gives the strength
    int tune = 0;           // which synthesised tune
    int width = 360;
    int height = 640;
    double secondsPerPicture = 2.5;
};

struct Rendered {
    QByteArray mp4;
    QByteArray cover; // JPEG
    int coverWidth = 0;
    int coverHeight = 0;
    std::string error; // empty on success
};

Rendered renderVideo(const RenderRequest& request);

/// A tune as 16-bit mono PCM in a WAV file, for the music catalogue.
QByteArray tuneWav(int tune, double seconds);

/// Decodes a picture from its bytes, turned upright by its orientation tag.
QImage uprightImage(const QByteArray& bytes);

} // namespace devservice::cloud
