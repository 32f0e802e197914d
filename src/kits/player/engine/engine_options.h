#pragma once
/// The engine's command-line option parser: the option table, number and time parsing, the common options and the
/// catch-all that routes unknown names to the codec, format, scaler and resampler option sets.

#include <cstdint>
#include <string>

struct AVDictionary;
struct AVFormatContext;
struct AVStream;
struct AVCodec;

namespace player::engine {

/// Why parsing stopped: an error, or an option that asks to print something and end the session.
constexpr int OptionExit = 1;

/// Parses entries 1 to count - 1 of `argv` as options; entry `count` (the input name) is never read as one.
/// Returns 0, OptionExit, or a negative error after logging it.
int parseEngineOptions(char** argv, int count);

/// Index of "-name" (or "-noname" for a boolean) among entries 1 to count - 1, skipping option arguments; 0 if absent.
int locateOption(char** argv, int count, const char* name);

/// Options the catch-all gathered for formats and codecs; emptied by resetOptions().
AVDictionary*& formatOptions();
AVDictionary*& codecOptions();
void resetOptions();

/// The codec options that apply to one stream (stream specifiers and media letters resolved).
AVDictionary* filterCodecOptions(AVDictionary* options, int codecId, AVFormatContext* context, AVStream* stream,
                                 const AVCodec* codec);
/// One dictionary per stream of the context, for stream information; free with freeStreamOptions.
AVDictionary** streamInfoOptions(AVFormatContext* context, AVDictionary* options);
void freeStreamOptions(AVDictionary** options, int count);

/// Number parsing with range and integer checks; false with a fatal log line on bad input.
bool parseNumber(const char* context, const char* text, bool integer, double minimum, double maximum, double& out);
/// Time or duration text in microseconds; false with a fatal log line on bad input.
bool parseTime(const char* context, const char* text, bool isDuration, int64_t& out);
/// The log level option's value: "repeat" prefixes and level names or numbers; false when invalid.
bool parseLogLevel(const char* value, int& level, bool& repeatSkipped);
/// Name pattern of the report file: %p program name, %t local time, %% a percent sign.
std::string expandReportName(const std::string& pattern, const std::string& program, const struct tm& time);

} // namespace player::engine
