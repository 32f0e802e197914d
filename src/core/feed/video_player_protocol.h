#pragma once
/// The playback commands that the SDK wrapper, the player container and the in-feed player all offer.

class VideoPlayerProtocol {
public:
    virtual ~VideoPlayerProtocol() = default;
    virtual void play() = 0;
    virtual void pause() = 0;
    virtual void seekTo(double seconds) = 0;
    virtual void stop() = 0;
};
