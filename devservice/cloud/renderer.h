#pragma once
/// Renders a short music video: H.264 and AAC in MP4, the pictures upright with a slow pan and
/// cross-fades, a colour tint and a synthesised tune (or no sound track, for a video without music); and a JPEG
/// cover of its first picture.

#include <QByteArray>
#include <QColor>
#include <QImage>
#include <QList>

#include <optional>
#include <string>

namespace devservice::cloud {

struct RenderRequest {
    QList<QImage> pictures;  // upright already
    QColor tint;             // alpha gives the strength
    std::optional<int> tune; // which synthesised tune; none makes a video without a sound track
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

/// Decodes a picture from its bytes, turned upright by its orientation tag. With `cover`, at the smallest size
/// that still covers it (never above the picture's own), so that a photo of any size decodes within the image
/// reader's memory limit. Null when the bytes do not decode.
QImage uprightImage(const QByteArray& bytes, QSize cover = {});
/// The size a picture is decoded at to cover every frame of a video, zoomed and panned.
QSize pictureSizeFor(const RenderRequest& request);

} // namespace devservice::cloud
