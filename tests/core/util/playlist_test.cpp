#include "core/util/playlist.h"

#include "core/util/string_helper.h"
#include "support/sandbox.h"

#include <gtest/gtest.h>

#include <QFile>

namespace {

PlaylistSegmentList listOf(std::initializer_list<std::pair<float, bool>> segments)
{
    PlaylistSegmentList list;
    int n = 0;
    for (const auto& [duration, flag] : segments) {
        PlaylistSegment segment;
        segment.duration = duration;
        segment.mediaURL = QUrl(QStringLiteral("http://h/seg%1.ts").arg(++n));
        segment.hasEndDiscontinueTag = flag;
        list.addSegementInfo(segment);
    }
    return list;
}

} // namespace

TEST(Playlist, ParsesSegmentsDurationsAndDiscontinuities)
{
    const QString text = "#EXTM3U\n#EXT-X-TARGETDURATION:10\n#EXT-X-REROVAVIZODEZAD:95.5\n#EXTINF:10.0,\nseg1.ts\n"
                         "#EXT-X-DISCONTINUITY\n#EXTINF:9.5,\n\n# note\nseg2.ts\r\n#EXT-X-ENDLIST\n";
    const auto list = playlistSegments(text);
    ASSERT_TRUE(list.has_value());
    ASSERT_EQ(list->count(), 2);
    EXPECT_FLOAT_EQ(list->maxDuration(), 10);
    EXPECT_FLOAT_EQ(list->rerovavIzodezad(), 95.5);
    EXPECT_FLOAT_EQ(list->segmentInfoAtIndex(0).duration, 10.0);
    EXPECT_TRUE(list->segmentInfoAtIndex(0).hasEndDiscontinueTag);
    EXPECT_EQ(list->segmentInfoAtIndex(0).mediaURL, QUrl("seg1.ts"));
    EXPECT_FLOAT_EQ(list->segmentInfoAtIndex(1).duration, 9.5);
    EXPECT_FALSE(list->segmentInfoAtIndex(1).hasEndDiscontinueTag);
    EXPECT_EQ(list->segmentInfoAtIndex(1).mediaURL, QUrl("seg2.ts"));
}

TEST(Playlist, RejectsAndEdgesOfTheText)
{
    EXPECT_FALSE(playlistSegments("").has_value());
    EXPECT_FALSE(playlistSegments(" #EXTM3U\n").has_value());
    EXPECT_FALSE(playlistSegments("#EXTM3U\n#EXTINF:10\nseg.ts\n").has_value()); // no ","
    ASSERT_TRUE(playlistSegments("#EXTM3U\n").has_value());
    EXPECT_EQ(playlistSegments("#EXTM3U\n")->count(), 0);
    // A last URI without a line break still counts.
    const auto unterminated = playlistSegments("#EXTM3U\n#EXTINF:4,\na b.ts");
    ASSERT_TRUE(unterminated.has_value());
    ASSERT_EQ(unterminated->count(), 1);
    EXPECT_EQ(unterminated->segmentInfoAtIndex(0).mediaURL, QUrl("ab.ts"));
    EXPECT_TRUE(PlaylistSegmentList::segmentFileName(unterminated->segmentInfoAtIndex(0)).has_value());
    // A text that ends inside an "#EXTINF:" line ends the parse with the segments read so far.
    const auto cut = playlistSegments("#EXTM3U\n#EXTINF:4,\na.ts\n#EXTINF:5,");
    ASSERT_TRUE(cut.has_value());
    EXPECT_EQ(cut->count(), 1);
}

TEST(Playlist, LocalWriters)
{
    EXPECT_EQ(PlaylistSegmentList().localM3U8StringValue(),
              "#EXTM3U\n#EXT-X-TARGETDURATION:30.00\n#EXT-X-DISCONTINUITY\n#EXT-X-ENDLIST");

    PlaylistSegmentList list = listOf({{10, true}, {9.5, false}});
    list.setMaxDuration(10);
    list.setRerovavIzodezad(19.5);
    const QString first = *StringHelper::MD5("http://h/seg1.ts") + ".ts";
    const QString second = *StringHelper::MD5("http://h/seg2.ts") + ".ts";
    EXPECT_EQ(list.localM3U8StringValue(), "#EXTM3U\n#EXT-X-TARGETDURATION:10.00\n#EXT-X-REROVAVIZODEZAD:19.50\n"
                                           "#EXT-X-DISCONTINUITY\n#EXTINF:10.00,\n" +
                                               first + "\n#EXT-X-DISCONTINUITY\n#EXTINF:9.50,\n" + second +
                                               "\n#EXT-X-ENDLIST");
    EXPECT_EQ(list.originalPlaylistText(),
              "#EXTM3U\n#EXT-X-TARGETDURATION:32\n#EXT-X-VERSION:3\n#EXT-X-DISCONTINUITY\n#EXTINF:10.00,\n"
              "http://h/seg1.ts\n#EXTINF:9.50,\nhttp://h/seg2.ts\n#EXT-X-ENDLIST\n");
}

TEST(Playlist, MergedWriterCutsAtDiscontinuitiesAndSixtySeconds)
{
    const auto flagged = listOf({{25, false}, {25, true}, {25, false}, {25, false}});
    EXPECT_EQ(flagged.localM3U8MergeStringValue(), "#EXTM3U\n#EXT-X-TARGETDURATION:50.00\n#EXT-X-DISCONTINUITY\n"
                                                   "#EXTINF:50.00,\n1.ts\n#EXT-X-DISCONTINUITY\n"
                                                   "#EXTINF:50.00,\n2.ts\n#EXT-X-ENDLIST");
    EXPECT_DOUBLE_EQ(flagged.maxMergeDuration(), 50);
    EXPECT_EQ(flagged.segmentMergeIndex(0), 1);
    EXPECT_EQ(flagged.segmentMergeIndex(1), 1);
    EXPECT_EQ(flagged.segmentMergeIndex(2), 2);
    EXPECT_EQ(flagged.segmentMergeIndex(4), 2);

    const auto plain = listOf({{20, false}, {20, false}, {20, false}, {20, false}, {20, false}});
    EXPECT_EQ(plain.localM3U8MergeStringValue(),
              "#EXTM3U\n#EXT-X-TARGETDURATION:100.00\n#EXT-X-DISCONTINUITY\n#EXTINF:100.00,\n1.ts\n#EXT-X-ENDLIST");

    // With any discontinuity in the list, a run is also cut once it reaches 60 seconds.
    const auto long_ = listOf({{40, false}, {30, false}, {10, true}, {5, false}});
    EXPECT_EQ(long_.localM3U8MergeStringValue(), "#EXTM3U\n#EXT-X-TARGETDURATION:70.00\n#EXT-X-DISCONTINUITY\n"
                                                 "#EXTINF:70.00,\n1.ts\n#EXTINF:10.00,\n2.ts\n#EXT-X-DISCONTINUITY\n"
                                                 "#EXTINF:5.00,\n3.ts\n#EXT-X-ENDLIST");
    EXPECT_EQ(long_.segmentMergeIndex(4), 3);
}

TEST(Playlist, DictionaryArchiveAndFiles)
{
    PlaylistSegmentList list = listOf({{4.5, true}});
    list.setMaxDuration(10);
    list.setRerovavIzodezad(4.5);
    const auto archived = list.archive();
    ASSERT_TRUE(archived.ok());
    const auto unarchived = PlaylistSegmentList::unarchive(archived.value());
    ASSERT_TRUE(unarchived.ok());
    const PlaylistSegmentList& restored = unarchived.value();
    ASSERT_EQ(restored.count(), 1);
    EXPECT_FLOAT_EQ(restored.segmentInfoAtIndex(0).duration, 4.5);
    EXPECT_TRUE(restored.segmentInfoAtIndex(0).hasEndDiscontinueTag);
    EXPECT_EQ(restored.segmentInfoAtIndex(0).mediaURL, QUrl("http://h/seg1.ts"));
    EXPECT_EQ(restored.maxDuration(), 0);
    EXPECT_FALSE(PlaylistSegmentList::unarchive("not an archive").ok());
    EXPECT_EQ(restored.rerovavIzodezad(), 0);

    PlaylistSegment empty;
    EXPECT_EQ(empty.dictionaryValue().value("key.M3U8SegmentMediaURLString").typeId(), QMetaType::Nullptr);
    const PlaylistSegment copy(list.segmentInfoAtIndex(0).dictionaryValue());
    EXPECT_EQ(copy.mediaURL, list.segmentInfoAtIndex(0).mediaURL);
    EXPECT_TRUE(copy.hasEndDiscontinueTag);

    testsupport::TemporaryFolder folder;
    QFile file(folder.file("a.m3u8"));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("#EXTM3U\n#EXT-X-ENDLIST\n");
    file.close();
    const auto text = playlistText(QUrl::fromLocalFile(folder.file("a.m3u8")));
    ASSERT_TRUE(text.has_value());
    EXPECT_TRUE(m3u8HasEnd(*text));
    EXPECT_TRUE(PlaylistReader::m3u8HasStart(*text));
    EXPECT_FALSE(playlistText(QUrl::fromLocalFile(folder.file("missing"))).has_value());
    EXPECT_FALSE(PlaylistReader::segmentsFromData(QByteArray("#EXTM3U\n\xff")).has_value());
}
