#pragma once
/// Small clips for the player's services, encoded with the codec libraries: a coloured picture and a sine tone.

#include <string>

namespace devservice {

struct ClipSpec {
    int width = 160;
    int height = 120;
    double startSeconds = 0; // the clip's first timestamp, so that segments follow each other
    double seconds = 2.0;
    int fps = 10;
    int red = 255, green = 0, blue = 0;
    std::string format = "mpegts";    // or "mp4"
    std::string videoCodec = "mpeg4"; // or "h264"
    int videoBitRate = 400000;
    /// A picture that changes every frame (a sliding gradient) instead of one flat colour.
    bool moving = false;
};

/// Writes the clip to `path`; an empty text on success, else what failed.
std::string encodeClip(const std::string& path, const ClipSpec& spec);

} // namespace devservice
