#pragma once
/// Subtitles of a session: the libass track and renderer for text subtitles (stream or external file), the caller's
/// overrides, and the blending of text and bitmap subtitles into the 4:2:0 pictures.

#include <cstdint>
#include <string>

struct AVSubtitle;
struct AVCodecContext;

namespace player::engine {

struct Picture;

namespace subtitles {

/// Argument entries 9 (font) and 10 (external file); a font switches subtitle support on.
void takeSessionFiles(const char* fontPath, const char* externalPath);
std::string fontPath();
std::string externalPath();
/// The external subtitle path, kept whole.
void setExternalPath(const std::string& path);

bool fontPresent();
bool enabled();
void setEnabled(bool enabled);
bool externalWanted();
void setExternalWanted(bool wanted);
bool externalLoaded();
bool renderingReady();

/// Library, renderer and track for a session with a font.
void setUpLibrary();
/// Frame size and the stream's header, or the external file: the read thread's set-up step.
void prepareRendering(int width, int height, AVCodecContext* streamDecoder);
/// Loads the external path into the track; 0 or a negative error.
int loadExternalFile();
/// One text event of the stream.
void addEvent(const char* assLine, int64_t startMs, int64_t durationMs);
/// Renders the track at `ms` (before the time offset) into the picture.
void renderInto(Picture& picture, int64_t ms);
/// Blends a bitmap subtitle whose palette is already in YUVA into the picture.
void blendBitmap(Picture& picture, const AVSubtitle& subtitle);
/// Converts a bitmap subtitle's RGBA palette to YUVA in place.
void convertPalette(AVSubtitle& subtitle);

void setVisible(bool visible);
bool visible();
void setColour(uint32_t colour);
void setFontScale(double scale);
void setAlignment(int alignment);
void setTimeOffset(int milliseconds);

/// The running session's switch to another external file: 0, or -1 no path, -2 no font, -3 internal stream,
/// -5 the same file again.
int switchExternal(const char* path);
/// Whether the running source has its own subtitle stream.
void setInternalStream(bool present);

/// Puts every subtitle value back to its default and frees the libass objects.
void resetSession();

/// BT.601 studio-range Y, U, V of an RGB colour, as the blending uses them.
void rgbToYuv(int r, int g, int b, int& y, int& u, int& v);

} // namespace subtitles
} // namespace player::engine
