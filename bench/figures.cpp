#include "figures.h"

#include <algorithm>

namespace bench {

std::vector<Figure> allFigures()
{
    return {
        {QStringLiteral("launch"), QStringLiteral("start to the first frame, against a bare Qt Quick window"), 1.5,
         measureLaunch},
        {QStringLiteral("memory"), QStringLiteral("resident memory on the hot feed, against the bare window"), 1.5,
         measureMemory},
        {QStringLiteral("scroll"), QStringLiteral("main-thread time per frame, 100,000 cloud photos against 1,000"),
         1.2, measureScroll},
        {QStringLiteral("album"), QStringLiteral("resident memory after 10,000 album photos, against 1,000"), 1.3,
         measureAlbum},
        {QStringLiteral("album-open"),
         QStringLiteral(
             "asking the album for its list to its first screen of tiles, warm, 50,000 photos against 1,000"),
         1.5, measureAlbumOpen},
        {QStringLiteral("upload"), QStringLiteral("20 photos of 5 MB, against hashing and posting with libcurl"), 1.5,
         measureUpload},
        {QStringLiteral("sync"), QStringLiteral("mirroring 100,000 cloud photos, against a bare parse and insert"), 2.0,
         measureSync},
        {QStringLiteral("playback"),
         QStringLiteral("CPU for 720p H.264 and AAC, against a bare decode and convert paced at the clip's rate"), 1.25,
         measurePlayback},
        {QStringLiteral("soak"), QStringLiteral("resident memory after 200 rounds of a video, against after 20"), 1.05,
         measureSoak},
    };
}

double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values.empty() ? 0 : values[values.size() / 2];
}

QString spread(const std::vector<double>& values)
{
    if (values.empty()) {
        return {};
    }
    const auto [low, high] = std::minmax_element(values.begin(), values.end());
    return QStringLiteral("%1 to %2").arg(*low, 0, 'g', 3).arg(*high, 0, 'g', 3);
}

} // namespace bench
