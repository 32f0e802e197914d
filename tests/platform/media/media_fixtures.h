#pragma once
/// Small clips made in the test itself, and a loopback web server that serves them over http or https.

#include <QByteArray>
#include <QColor>
#include <QSize>
#include <QString>

#include <chrono>
#include <functional>
#include <memory>

namespace mediatest {

/// A sine tone of `seconds` as MP3, whatever the file's name says.
void writeTone(const QString& path, double seconds);

/// Where an MP4 keeps its index: before the pictures, ready for streaming, or after them, as a recorder leaves it.
enum class Index { First, Last };

/// An H.264 video in MP4, red for the first half and blue for the second, 25 pictures a second, with an
/// AAC tone when `withSound`.
void writeVideo(const QString& path, double seconds, QSize size, bool withSound, Index index = Index::First);

/// A self-signed certificate for 127.0.0.1, written as PEM files.
struct Certificate {
    QString certificateFile;
    QString keyFile;
};
Certificate makeCertificate(const QString& folder);

/// Serves files on 127.0.0.1 at a free port until destroyed. Paths are "/" plus a file name in the folder; ".html"
/// files are pages, all others bytes.
class WebServer {
public:
    /// Plain http, or https with the given certificate.
    explicit WebServer(const QString& folder, const Certificate* tls = nullptr);
    ~WebServer();

    QString url(const QString& name) const;

    /// Holds every response after its first `bytes` until release() (for a stream that arrives slowly).
    void holdAfter(size_t bytes);
    void release();

    enum class Sending {
        AsStored,
        /// Gzip-compressed with "Content-Encoding: gzip" whatever was asked for, as a server sends a file that it
        /// keeps compressed; a Range counts bytes of the compressed form.
        CompressedWithRanges,
        /// The same, but always whole from its start: a Range is not heeded and none is offered.
        CompressedWhole,
        /// Said to be gzip-compressed ("Content-Encoding: gzip") but sent as stored, with ranges: no byte decodes.
        MislabelledCompressed,
    };
    void send(Sending sending);
    /// Requests answered or being answered so far.
    int requestCount() const;

private:
    struct State;
    std::unique_ptr<State> state_;
};

} // namespace mediatest
