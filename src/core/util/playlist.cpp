#include "core/util/playlist.h"

#include "core/util/string_helper.h"
#include "platform/net/http_client.h"

#include <QFile>
#include <QRegularExpression>
#include <QStringDecoder>

#include <algorithm>
#include <mutex>

namespace {

const QString TargetDurationTag = QStringLiteral("#EXT-X-TARGETDURATION:");
const QString TotalDurationTag = QStringLiteral("#EXT-X-REROVAVIZODEZAD:");
const QString SegmentTag = QStringLiteral("#EXTINF:");
const QString DiscontinuityTag = QStringLiteral("#EXT-X-DISCONTINUITY");

const QString DurationKey = QStringLiteral("key.M3U8SegmentDuration");
const QString UrlKey = QStringLiteral("key.M3U8SegmentMediaURLString");
const QString DiscontinueKey = QStringLiteral("key.M3U8SegmentDiscontinue");

/// The number at the start of the text, after leading white space; 0 when none is there.
float leadingFloat(QStringView text)
{
    static const QRegularExpression number(QStringLiteral("^\\s*([+-]?(\\d+\\.?\\d*|\\.\\d+)([eE][+-]?\\d+)?)"));
    const auto match = number.match(text.toString());
    return match.hasMatch() ? match.capturedView(1).toFloat() : 0.0F;
}

QString fixed2(double value)
{
    return QString::number(value, 'f', 2);
}

std::optional<QUrl> urlFromText(const QString& text)
{
    if (text.isEmpty()) {
        return std::nullopt;
    }
    QUrl url(text, QUrl::StrictMode);
    if (!url.isValid()) {
        return std::nullopt;
    }
    return url;
}

QString urlText(const std::optional<QUrl>& url)
{
    return url ? url->toString() : QString("");
}

/// The line starting at `from` without its line break, and the position after the break (or the end).
std::pair<QStringView, qsizetype> lineAt(const QString& text, qsizetype from)
{
    const qsizetype end = text.indexOf(u'\n', from);
    if (end < 0) {
        return {QStringView(text).mid(from), text.size()};
    }
    return {QStringView(text).mid(from, end - from), end + 1};
}

/// A tag's value up to the next line break; none when no line break follows.
std::optional<float> tagValue(QStringView text, const QString& tag)
{
    const qsizetype found = text.indexOf(tag);
    if (found < 0) {
        return std::nullopt;
    }
    const qsizetype start = found + tag.size();
    const qsizetype end = text.indexOf(u'\n', start);
    if (end < 0) {
        return std::nullopt;
    }
    return leadingFloat(text.mid(start, end - start));
}

} // namespace

PlaylistSegment::PlaylistSegment(const QVariantMap& dictionary)
{
    if (dictionary.contains(DurationKey)) {
        duration = static_cast<float>(dictionary.value(DurationKey).toDouble());
    }
    if (dictionary.contains(UrlKey)) {
        const QVariant value = dictionary.value(UrlKey);
        if (value.typeId() != QMetaType::Nullptr) {
            mediaURL = urlFromText(value.toString());
        }
    }
    if (dictionary.contains(DiscontinueKey)) {
        hasEndDiscontinueTag = dictionary.value(DiscontinueKey).toBool();
    }
}

QVariantMap PlaylistSegment::dictionaryValue() const
{
    const QString text = urlText(mediaURL);
    return {{DurationKey, static_cast<double>(duration)},
            {UrlKey, text.isEmpty() ? QVariant::fromValue(nullptr) : QVariant(text)},
            {DiscontinueKey, hasEndDiscontinueTag}};
}

void PlaylistSegment::encodeWith(platform::KeyedArchiver& archiver) const
{
    archiver.encode(QStringLiteral("key.SegmentDuration"), static_cast<double>(duration));
    if (mediaURL) {
        archiver.encode(QStringLiteral("key.MediaURL"), mediaURL->toString());
    }
    archiver.encode(QStringLiteral("key.SegmentDiscontinue"), hasEndDiscontinueTag);
}

void PlaylistSegment::decodeWith(const platform::KeyedUnarchiver& unarchiver)
{
    duration = static_cast<float>(unarchiver.decode(QStringLiteral("key.SegmentDuration")).toDouble());
    const QVariant url = unarchiver.decode(QStringLiteral("key.MediaURL"));
    mediaURL = url.isValid() ? urlFromText(url.toString()) : std::nullopt;
    hasEndDiscontinueTag = unarchiver.decode(QStringLiteral("key.SegmentDiscontinue")).toBool();
}

QString PlaylistSegment::description() const
{
    return QString::asprintf("SegmentInfo:<duration: %f>, <url:", static_cast<double>(duration)) + urlText(mediaURL) +
           QStringLiteral(">, <dis; %1>").arg(hasEndDiscontinueTag ? 1 : 0);
}

void PlaylistSegmentList::addSegementInfo(PlaylistSegment segment)
{
    segmentInfoList_.push_back(std::move(segment));
}

const PlaylistSegment& PlaylistSegmentList::segmentInfoAtIndex(int index) const
{
    return segmentInfoList_.at(static_cast<size_t>(index));
}

bool PlaylistSegmentList::isSegmentHasEnfTag() const
{
    return std::any_of(segmentInfoList_.begin(), segmentInfoList_.end(),
                       [](const PlaylistSegment& segment) { return segment.hasEndDiscontinueTag; });
}

std::optional<QString> PlaylistSegmentList::segmentFileName(const PlaylistSegment& segment)
{
    const auto digest = StringHelper::MD5(urlText(segment.mediaURL));
    if (!digest) {
        return std::nullopt;
    }
    return *digest + QStringLiteral(".ts");
}

std::vector<PlaylistSegmentList::MergedEntry> PlaylistSegmentList::mergedEntries(int segmentLimit) const
{
    std::vector<MergedEntry> entries;
    const bool anyFlag = isSegmentHasEnfTag();
    const int limit = std::min(segmentLimit, count());
    double accumulated = 0;
    int fileNumber = 1;
    for (int i = 0; i < limit; ++i) {
        const PlaylistSegment& segment = segmentInfoList_[static_cast<size_t>(i)];
        accumulated += segment.duration;
        if ((accumulated >= MergeCutDuration && anyFlag) || segment.hasEndDiscontinueTag) {
            entries.push_back({accumulated, fileNumber, segment.hasEndDiscontinueTag, true});
            accumulated = 0;
            ++fileNumber;
        } else if (i == count() - 1) {
            entries.push_back({accumulated, fileNumber, false, false});
        }
    }
    return entries;
}

int PlaylistSegmentList::segmentMergeIndex(int segmentCount) const
{
    if (segmentInfoList_.empty() || segmentCount <= 0) {
        return 1;
    }
    const auto entries = mergedEntries(segmentCount);
    return 1 + static_cast<int>(
                   std::count_if(entries.begin(), entries.end(), [](const MergedEntry& entry) { return entry.cut; }));
}

double PlaylistSegmentList::maxMergeDuration() const
{
    double longest = 0;
    for (const MergedEntry& entry : mergedEntries(count())) {
        longest = std::max(longest, entry.duration);
    }
    return longest;
}

QString PlaylistSegmentList::originalPlaylistText() const
{
    QString text = QStringLiteral("#EXTM3U\n#EXT-X-TARGETDURATION:%1\n#EXT-X-VERSION:3\n#EXT-X-DISCONTINUITY\n")
                       .arg(OriginalTargetDuration);
    for (const PlaylistSegment& segment : segmentInfoList_) {
        text += SegmentTag + fixed2(segment.duration) + QStringLiteral(",\n") + urlText(segment.mediaURL) +
                QStringLiteral("\n");
    }
    return text + QStringLiteral("#EXT-X-ENDLIST\n");
}

namespace {

QString localHeader(double target, float total)
{
    QString text = QStringLiteral("#EXTM3U\n") + TargetDurationTag +
                   fixed2(target > 0 ? target : PlaylistSegmentList::DefaultTargetDuration) + QStringLiteral("\n");
    if (total > 0) {
        text += TotalDurationTag + fixed2(total) + QStringLiteral("\n");
    }
    return text + DiscontinuityTag + QStringLiteral("\n");
}

} // namespace

QString PlaylistSegmentList::localM3U8StringValue() const
{
    QString text = localHeader(maxDuration_, rerovavIzodezad_);
    for (const PlaylistSegment& segment : segmentInfoList_) {
        text += SegmentTag + fixed2(segment.duration) + QStringLiteral(",\n") +
                segmentFileName(segment).value_or(QString("")) + QStringLiteral("\n");
        if (segment.hasEndDiscontinueTag) {
            text += DiscontinuityTag + QStringLiteral("\n");
        }
    }
    return text + QStringLiteral("#EXT-X-ENDLIST");
}

QString PlaylistSegmentList::localM3U8MergeStringValue() const
{
    QString text = localHeader(maxMergeDuration(), rerovavIzodezad_);
    for (const MergedEntry& entry : mergedEntries(count())) {
        text += SegmentTag + fixed2(entry.duration) + QStringLiteral(",\n%1.ts\n").arg(entry.fileNumber);
        if (entry.discontinuity) {
            text += DiscontinuityTag + QStringLiteral("\n");
        }
    }
    return text + QStringLiteral("#EXT-X-ENDLIST");
}

namespace {

void registerPlaylistClasses()
{
    static std::once_flag once;
    std::call_once(once, [] {
        platform::registerArchivableClass<PlaylistSegment>(QStringLiteral("PlaylistSegment"));
        platform::registerArchivableClass<PlaylistSegmentList>(QStringLiteral("PlaylistSegmentList"));
    });
}

} // namespace

void PlaylistSegmentList::encodeWith(platform::KeyedArchiver& archiver) const
{
    std::vector<std::shared_ptr<platform::Archivable>> segments;
    for (const PlaylistSegment& segment : segmentInfoList_) {
        segments.push_back(std::make_shared<PlaylistSegment>(segment));
    }
    archiver.encodeObjects(QStringLiteral("key.segmentList"), segments);
}

void PlaylistSegmentList::decodeWith(const platform::KeyedUnarchiver& unarchiver)
{
    segmentInfoList_.clear();
    for (const auto& object : unarchiver.decodeObjects(QStringLiteral("key.segmentList"))) {
        if (const auto segment = std::dynamic_pointer_cast<PlaylistSegment>(object)) {
            segmentInfoList_.push_back(*segment);
        }
    }
}

platform::Result<QByteArray> PlaylistSegmentList::archive() const
{
    registerPlaylistClasses();
    return platform::archiveObject(*this);
}

platform::Result<PlaylistSegmentList> PlaylistSegmentList::unarchive(const QByteArray& bytes)
{
    registerPlaylistClasses();
    auto object = platform::unarchiveObject(bytes);
    if (!object) {
        return object.error();
    }
    const auto list = std::dynamic_pointer_cast<PlaylistSegmentList>(object.value());
    if (!list) {
        return platform::makeError(QStringLiteral("playlist"), 1, QStringLiteral("not a playlist archive"));
    }
    return *list;
}

QString PlaylistSegmentList::description() const
{
    QStringList parts;
    for (const PlaylistSegment& segment : segmentInfoList_) {
        parts.append(segment.description());
    }
    return QStringLiteral("(\n    ") + parts.join(QStringLiteral(",\n    ")) + QStringLiteral("\n)");
}

std::optional<PlaylistSegmentList> playlistSegments(const QString& text)
{
    if (text.isEmpty() || !text.startsWith(QStringLiteral("#EXTM3U"))) {
        return std::nullopt;
    }
    PlaylistSegmentList list;
    if (const auto target = tagValue(text, TargetDurationTag)) {
        list.setMaxDuration(*target);
    }
    qsizetype found = text.indexOf(SegmentTag);
    if (found < 0) {
        return list;
    }
    if (const auto total = tagValue(QStringView(text).left(found), TotalDurationTag)) {
        list.setRerovavIzodezad(*total);
    }
    while (found >= 0) {
        const qsizetype valueStart = found + SegmentTag.size();
        const qsizetype comma = text.indexOf(u',', valueStart);
        if (comma < 0) {
            return std::nullopt;
        }
        const qsizetype lineEnd = text.indexOf(u'\n', valueStart);
        if (lineEnd < 0) {
            break; // the text ends inside the tag's line: no URI can follow
        }
        QVariantMap fields{
            {DurationKey, static_cast<double>(leadingFloat(QStringView(text).mid(valueStart, comma - valueStart)))}};
        qsizetype position = lineEnd + 1;
        while (position < text.size()) {
            const auto [line, next] = lineAt(text, position);
            position = next;
            QString uri = line.toString().remove(u' ');
            if (uri.endsWith(u'\r')) {
                uri.chop(1);
            }
            if (uri.isEmpty() || uri.startsWith(u'#')) {
                continue;
            }
            fields.insert(UrlKey, uri);
            if (QStringView(text).mid(position).startsWith(DiscontinuityTag, Qt::CaseInsensitive)) {
                fields.insert(DiscontinueKey, true);
            }
            break;
        }
        list.addSegementInfo(PlaylistSegment(fields));
        found = text.indexOf(SegmentTag, position);
    }
    return list;
}

bool m3u8HasEnd(const QString& text)
{
    return text.contains(QStringLiteral("#EXT-X-ENDLIST"));
}

bool m3u8HasStart(const QString& text)
{
    return text.contains(QStringLiteral("#EXTM3U"));
}

std::optional<QString> playlistText(const QUrl& url)
{
    QByteArray content;
    if (url.isLocalFile()) {
        QFile file(url.toLocalFile());
        if (!file.open(QIODevice::ReadOnly)) {
            return std::nullopt;
        }
        content = file.readAll();
    } else {
        auto reply = platform::HttpClient::shared().run(platform::HttpRequest(url.toString(QUrl::FullyEncoded)));
        if (!reply || reply.value().status >= 400) {
            return std::nullopt;
        }
        content = reply.value().body;
    }
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString text = decoder.decode(content);
    if (decoder.hasError()) {
        return std::nullopt;
    }
    return text;
}

std::optional<PlaylistSegmentList> PlaylistReader::segmentsFromText(const QString& text)
{
    return playlistSegments(text);
}

std::optional<PlaylistSegmentList> PlaylistReader::segmentsFromData(const QByteArray& data)
{
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    const QString text = decoder.decode(data);
    if (decoder.hasError()) {
        return std::nullopt;
    }
    return playlistSegments(text);
}

bool PlaylistReader::m3u8HasEnd(const QString& text)
{
    return ::m3u8HasEnd(text);
}

bool PlaylistReader::m3u8HasStart(const QString& text)
{
    return ::m3u8HasStart(text);
}
