#pragma once
/// Where a clip comes from: a local file or an http/https address, with the trust used for https.

#include <QString>
#include <QUrl>

namespace platform {

struct ClipSource {
    QUrl url; // a file URL, or http/https
    /// A PEM file whose certificate authorities are trusted for https besides the system's own.
    QString extraCaFile;

    static ClipSource file(const QString& path) { return {QUrl::fromLocalFile(path), {}}; }
};

/// The error domain of every clip failure.
inline constexpr const char* MediaErrorDomain = "platform.media";

enum class MediaError : int {
    UnsupportedAddress = 1, // neither a file nor http/https
    CannotOpen = 2,         // missing file, refused connection, untrusted peer, HTTP error
    NotMedia = 3,           // the content is of no known media format
    NoAudio = 4,            // no playable sound in an audio clip
    NoVideo = 5,            // no playable picture in a video clip
    Broken = 6,             // the content stops making sense while it is read
    NoFrame = 7,            // no picture at the time asked for
};

} // namespace platform
