#pragma once
/// Small clips encoded with the codec libraries: a coloured picture and a sine tone. The service makes its HLS
/// segments and movies with it, and the player's tests their media files.

#include <string>

namespace devservice {

struct ClipSpec {
    int width = 320;
    int height = 240;
    double seconds = 2.0;
    int fps = 25;
    int red = 255, green = 0, blue = 0;
    bool video = true;
    bool audio = true;
    int toneHz = 440;
    int sampleRate = 44100;
    int channels = 2;
    std::string format = "mp4"; // or "mpegts"
    int rotation = 0;           // display matrix, degrees clockwise
    /// The clip's first timestamp (seconds), so that segments follow each other.
    double startSeconds = 0;
    std::string videoCodec = "mpeg4"; // or "h264"
    int videoBitRate = 400000;
    /// A picture that changes every frame (a sliding gradient) instead of one flat colour.
    bool moving = false;
};

/// Writes the clip to `path`; an empty text on success, else what failed.
std::string encodeClip(const std::string& path, const ClipSpec& spec);

} // namespace devservice
