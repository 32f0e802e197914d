#pragma once
/// Reading and writing HLS media playlists with the private total-duration tag, in the original, the local
/// (one file per segment) and the merged local (numbered runs of segments) forms.

#include <QByteArray>
#include <QString>
#include <QUrl>
#include <QVariantMap>

#include "platform/runtime/result.h"
#include "platform/storage/keyed_archive.h"

#include <optional>
#include <vector>

/// One media segment: its duration, its URI as written, and whether a discontinuity follows it.
class PlaylistSegment : public platform::Archivable {
public:
    PlaylistSegment() = default;
    /// Reads "key.M3U8SegmentDuration", "key.M3U8SegmentMediaURLString" and "key.M3U8SegmentDiscontinue".
    explicit PlaylistSegment(const QVariantMap& dictionary);

    QVariantMap dictionaryValue() const;
    QString description() const;

    // The keyed archive: "key.SegmentDuration", "key.MediaURL", "key.SegmentDiscontinue".
    QString archiveClassName() const override { return QStringLiteral("PlaylistSegment"); }
    void encodeWith(platform::KeyedArchiver& archiver) const override;
    void decodeWith(const platform::KeyedUnarchiver& unarchiver) override;

    float duration = 0;
    std::optional<QUrl> mediaURL;
    bool hasEndDiscontinueTag = false;
};

class PlaylistSegmentList : public platform::Archivable {
public:
    static constexpr int OriginalTargetDuration = 32; // the original writer's fixed target
    static constexpr double DefaultTargetDuration = 30.0;
    static constexpr double MergeCutDuration = 60.0; // a merged run with discontinuities ends here

    int count() const { return static_cast<int>(segmentInfoList_.size()); }
    void addSegementInfo(PlaylistSegment segment);
    const PlaylistSegment& segmentInfoAtIndex(int index) const;
    const std::vector<PlaylistSegment>& segments() const { return segmentInfoList_; }

    bool isSegmentHasEnfTag() const;
    /// The MD5 of the segment's absolute URL text with ".ts"; none for a segment without a URL.
    static std::optional<QString> segmentFileName(const PlaylistSegment& segment);
    /// The number of the merged file that is open after the first `segmentCount` segments.
    int segmentMergeIndex(int segmentCount) const;
    double maxMergeDuration() const;

    QString originalPlaylistText() const;
    QString localM3U8StringValue() const;
    QString localM3U8MergeStringValue() const;

    float maxDuration() const { return maxDuration_; }
    void setMaxDuration(float duration) { maxDuration_ = duration; }
    float rerovavIzodezad() const { return rerovavIzodezad_; }
    void setRerovavIzodezad(float duration) { rerovavIzodezad_ = duration; }

    QString description() const;

    // The keyed archive holds the segments alone, under "key.segmentList".
    QString archiveClassName() const override { return QStringLiteral("PlaylistSegmentList"); }
    void encodeWith(platform::KeyedArchiver& archiver) const override;
    void decodeWith(const platform::KeyedUnarchiver& unarchiver) override;
    platform::Result<QByteArray> archive() const;
    static platform::Result<PlaylistSegmentList> unarchive(const QByteArray& bytes);

private:
    struct MergedEntry {
        double duration;
        int fileNumber;
        bool discontinuity;
        bool cut; // closed by a discontinuity or by reaching the cut duration, not by the end
    };
    std::vector<MergedEntry> mergedEntries(int segmentLimit) const;

    std::vector<PlaylistSegment> segmentInfoList_;
    float maxDuration_ = 0;
    float rerovavIzodezad_ = 0;
};

/// Parses a playlist text; none for empty text, text not starting with "#EXTM3U" or an "#EXTINF:" without
/// a following ",".
std::optional<PlaylistSegmentList> playlistSegments(const QString& text);
bool m3u8HasEnd(const QString& text);
bool m3u8HasStart(const QString& text);
/// The whole content behind a file or web URL, as UTF-8; none when it cannot be read or is not UTF-8. It waits
/// for the network, so it is not for the main thread.
std::optional<QString> playlistText(const QUrl& url);

class PlaylistReader {
public:
    static std::optional<PlaylistSegmentList> segmentsFromText(const QString& text);
    static std::optional<PlaylistSegmentList> segmentsFromData(const QByteArray& data);
    static bool m3u8HasEnd(const QString& text);
    static bool m3u8HasStart(const QString& text);
};
