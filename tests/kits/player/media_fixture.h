#pragma once
/// Media files for the player's tests, encoded on the spot: a coloured picture and a sine tone.

#include <string>

namespace playertest {

struct MovieSpec {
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
    /// Timestamps of this file start here (seconds), for segment fixtures.
    double startSeconds = 0;
};

/// Writes the movie; returns an empty text on success, else what failed.
std::string writeMovie(const std::string& path, const MovieSpec& spec);

/// Reads a whole file.
std::string readFile(const std::string& path);

} // namespace playertest
