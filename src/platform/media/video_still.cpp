#include "platform/media/video_still.h"

#include "platform/media/callback_slot.h"
#include "platform/media/media_input.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
}

namespace platform {

using media::Microseconds;

Result<QImage> videoStill(const ClipSource& source, Microseconds at, QSize maxSize)
{
    auto opened = media::MediaInput::open(source, {false, true}, {});
    if (!opened) {
        return opened.error();
    }
    media::MediaInput& input = **opened;
    const Microseconds target = std::max(at, Microseconds(0));
    if (const auto length = input.duration(); length && target > *length) {
        return media::mediaError(MediaError::NoFrame, QStringLiteral("the time asked for lies past the clip's end"));
    }
    input.seek(target);

    AVPacket* packet = av_packet_alloc();
    AVFrame* frame = av_frame_alloc();
    AVFrame* shown = av_frame_alloc(); // the latest picture at or before the target
    bool haveShown = false;
    bool reachedTarget = false;
    AVCodecContext* decoder = input.videoDecoder();
    auto takeFrames = [&] {
        while (!reachedTarget && avcodec_receive_frame(decoder, frame) >= 0) {
            const Microseconds time = input.frameTime(frame, input.videoIndex()).value_or(target);
            if (time > target && haveShown) {
                reachedTarget = true;
            } else {
                av_frame_unref(shown);
                av_frame_move_ref(shown, frame);
                haveShown = true;
                reachedTarget = time >= target;
            }
            av_frame_unref(frame);
        }
    };
    bool ended = false;
    while (!reachedTarget && !ended) {
        if (av_read_frame(input.format(), packet) < 0) {
            avcodec_send_packet(decoder, nullptr);
            ended = true;
        } else if (packet->stream_index == input.videoIndex()) {
            avcodec_send_packet(decoder, packet);
        }
        av_packet_unref(packet);
        takeFrames();
    }

    Result<QImage> result = media::mediaError(MediaError::NoFrame, QStringLiteral("no picture could be decoded"));
    if (haveShown) {
        media::FrameConverter converter;
        QImage image = converter.convert(shown, media::fitInside(input.displaySize(), maxSize, false));
        if (!image.isNull()) {
            result = std::move(image);
        }
    }
    av_frame_free(&shown);
    av_frame_free(&frame);
    av_packet_free(&packet);
    return result;
}

Connection requestVideoStill(const ClipSource& source, Microseconds at, QSize maxSize,
                             std::function<void(Result<QImage>)> done)
{
    auto link = std::make_shared<detail::Link>();
    globalQueue(QueuePriority::Low).async([link, source, at, maxSize, done = std::move(done)] {
        if (!link->alive()) {
            return;
        }
        auto still = std::make_shared<Result<QImage>>(videoStill(source, at, maxSize));
        mainQueue().async([link, still, done] { link->invoke([&] { done(*still); }); });
    });
    return Connection(link);
}

} // namespace platform
