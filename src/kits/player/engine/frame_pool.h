#pragma once
/// Picture buffers shared by count: the decoder writes a picture into a buffer of its own, the display hands the
/// same buffer to the caller, and the last holder to let go returns it to the pool for a later picture.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

namespace player::engine {

using FrameBuffer = std::vector<uint8_t>;
/// A shown picture's pixels as the caller keeps them: read only, alive while it holds them.
using CountedFrame = std::shared_ptr<const FrameBuffer>;

class FramePool {
public:
    /// Buffers kept for reuse; more are freed when they come back. A picture queue of two, the caller's newest and
    /// the one it shows need four.
    static constexpr std::size_t Kept = 4;

    /// A buffer of `bytes` bytes that nobody else holds: one given back earlier when there is one of that size (its
    /// old pixels still in it), else a new one of zeros.
    std::shared_ptr<FrameBuffer> take(std::size_t bytes);
    /// The buffers waiting to be used again.
    std::size_t idle() const;

private:
    struct Shelf {
        mutable std::mutex mutex;
        std::vector<std::unique_ptr<FrameBuffer>> idle;
    };
    // Held by every buffer given out, so that a buffer released after the pool ends still finds its way back.
    std::shared_ptr<Shelf> shelf_ = std::make_shared<Shelf>();
};

} // namespace player::engine
