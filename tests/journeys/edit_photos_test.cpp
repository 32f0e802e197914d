// An edit of a produced video's photos: one photo dropped, another added, and the video made again under its id from
// the new set, of which only the new photo is uploaded.
#include "journeys/creation_steps.h"

#include <QJsonObject>
#include <QSet>

#include <gtest/gtest.h>

#include <algorithm>

namespace {

using namespace std::chrono_literals;
using namespace journeys;

// The photo picker's first rows, four to a row: the round marks of the first five photos, the sixth photo's mark.
const QPoint PhotoMarks[] = {{78, 148}, {171, 148}, {264, 148}, {78, 268}, {171, 268}};
const QPoint DroppedMark = PhotoMarks[2];
const QPoint AddedMarks[] = {{264, 268}};
const QRect FirstMarkRim{68, 138, 20, 20};
const QRect NextStepItem{318, 34, 48, 16}; // "下一步", then "制作", white once enabled
// The theme list: the second theme and its name bar; an edit's list opens scrolled to the video's theme.
const QPoint SecondTheme{187, 330};
const QPoint SecondThemeBar{250, 463};
const QPoint EditedThemeBar{250, 417};
// The own page: the draft badge, the draft's edit item, and a point of the row's cover.
const QPoint DraftBadge{322, 175};
const QPoint DraftEditItem{66, 561};
const QPoint CoverPoint{20, 250};
const QPoint CreateButtonTop{187, 592}; // the top of its round frame, once no screen covers it

constexpr auto ScreenLimit = 30s;
constexpr auto RenderLimit = 240s;

/// The album file that each photo id stands for, by the bytes that the service keeps of it; empty where the
/// bytes are no album photo's.
QStringList albumFilesOf(Journey& journey, const QStringList& ids)
{
    QStringList files;
    for (const QString& id : ids) {
        const QStringList holding = albumFilesHolding(journey, cloudFileBytes(journey, id));
        files.append(holding.size() == 1 ? holding.front() : QString());
    }
    return files;
}

/// How many blocks of photos the app sent to the storage after its `creates`-th create request.
int blockUploadsAfterCreate(Journey& journey, int creates)
{
    int seen = 0;
    int blocks = 0;
    for (const auto& entry : journey.service.journal()) {
        const QJsonObject request = entry.toObject();
        const QString path = request.value(QStringLiteral("path")).toString();
        seen += path == QStringLiteral("/reelix/create") ? 1 : 0;
        const bool block = path == QStringLiteral("/rest/2.0/qbs/file") &&
                           request.value(QStringLiteral("query")).toString().contains(QStringLiteral("method=upload"));
        blocks += seen >= creates && block ? 1 : 0;
    }
    return blocks;
}

QSet<QString> asSet(const QStringList& list)
{
    return QSet<QString>(list.begin(), list.end());
}

bool showsTheDraft(const QImage& shot)
{
    return accentNear(shot, OwnVideosTab) && isLoginGreen(shot.pixel(DraftBadge));
}

TEST(EditPhotos, AVideoWithOnePhotoSwappedIsMadeAgainUnderItsIdFromTheNewPhotos)
{
    Journey journey;
    ASSERT_TRUE(journey.launch());
    ASSERT_TRUE(journey.logIn());

    // A video of the album's first five photos, on the second theme.
    journey.tap(CreateButton);
    ASSERT_TRUE(journey.waitForStillScreen(
        [](const QImage& s) { return whiteIn(s, FirstMarkRim) && !whiteIn(s, NextStepItem); }, ScreenLimit))
        << "no photo picker, or its next step is enabled before a photo is picked";
    ASSERT_TRUE(journey.pickPhotos(PhotoMarks));
    ASSERT_TRUE(journey.chooseTheSecondTheme());
    journey.tap(RightBarItem);
    ASSERT_TRUE(journey.waitForRequests(QStringLiteral("/reelix/create"), 1, RenderLimit)) << "nothing was produced";
    const QStringList firstIds = photoIdsOf(lastCreateRequest(journey));
    ASSERT_EQ(firstIds.size(), 5);
    ASSERT_TRUE(journey.waitForStillScreen(showsTheDraft, RenderLimit))
        << "the video never shows as produced on the own page";
    const QJsonArray made = ownVideosOnTheService(journey);
    ASSERT_EQ(made.size(), 1);
    const QString video = made.first().toObject().value(QStringLiteral("video_id")).toString();
    // The finished video is fetched once it is produced.
    ASSERT_TRUE(journey.waitUntil([&] { return cachedVideos(journey.dataFolder()).size() == 1; }, ScreenLimit))
        << "the finished video is not in the caches";
    const QByteArray firstBytes = contentOf(cachedVideos(journey.dataFolder()).front());
    const QStringList firstFiles = albumFilesOf(journey, firstIds);
    ASSERT_FALSE(firstFiles.contains(QString())) << "an uploaded photo is not byte for byte an album photo";

    // The edit opens with the video's five photos picked; the third is dropped and the sixth added.
    journey.tap(DraftEditItem);
    ASSERT_TRUE(journey.waitForStillScreen(
        [](const QImage& s) {
            return std::all_of(std::begin(PhotoMarks), std::end(PhotoMarks),
                               [&](QPoint mark) { return accentNear(s, mark); }) &&
                   whiteIn(s, NextStepItem);
        },
        ScreenLimit))
        << "the edit does not open with the video's photos picked";
    journey.tap(DroppedMark);
    ASSERT_TRUE(journey.waitForScreen([](const QImage& s) { return !accentNear(s, DroppedMark); }, ScreenLimit))
        << "a picked photo tapped again stays picked";
    ASSERT_TRUE(journey.pickPhotos(AddedMarks));
    journey.shot(QStringLiteral("edit-photos-swapped"));

    // The themes show the video's own theme, and "制作" is offered since the photos changed.
    journey.tap(RightBarItem);
    ASSERT_TRUE(journey.waitForStillScreen(
        [](const QImage& s) { return tintedAsChosen(s.pixel(EditedThemeBar)) && whiteIn(s, NextStepItem); },
        ScreenLimit))
        << "the edit's themes do not show the video's theme, or offer no \"制作\" for new photos";
    journey.shot(QStringLiteral("edit-photos-themes"));
    journey.tap(RightBarItem);

    // A new version of the same video, of the new set of photos.
    ASSERT_TRUE(journey.waitForRequests(QStringLiteral("/reelix/create"), 2, RenderLimit)) << "the edit was not sent";
    const QUrlQuery edited = lastCreateRequest(journey);
    EXPECT_EQ(edited.queryItemValue(QStringLiteral("type")), QStringLiteral("2"));
    EXPECT_EQ(edited.queryItemValue(QStringLiteral("video_id")), video);
    EXPECT_EQ(edited.queryItemValue(QStringLiteral("theme_id")), QStringLiteral("2"));
    const QStringList editedIds = photoIdsOf(edited);
    ASSERT_EQ(editedIds.size(), 5) << edited.toString().toStdString();
    const QStringList editedFiles = albumFilesOf(journey, editedIds);
    ASSERT_FALSE(editedFiles.contains(QString())) << "a photo of the edit is not byte for byte an album photo";
    const QSet<QString> added = asSet(editedFiles) - asSet(firstFiles);
    const QSet<QString> dropped = asSet(firstFiles) - asSet(editedFiles);
    EXPECT_EQ(added.size(), 1) << "the edit does not carry exactly one new photo";
    EXPECT_EQ(dropped.size(), 1) << "the edit does not leave out exactly one photo";
    // The kept photos are in the cloud already: only the new one's block is sent.
    EXPECT_EQ(blockUploadsAfterCreate(journey, 1), 1);

    // The own page, no longer covered by the sliding themes, shows the video in production again, then the new
    // version as the draft.
    EXPECT_TRUE(journey.waitForScreen(
        [](const QImage& s) {
            return accentNear(s, OwnVideosTab) && accentNear(s, CreateButtonTop) &&
                   !isLoginGreen(s.pixel(DraftBadge)) && qGray(s.pixel(CoverPoint)) > 50;
        },
        RenderLimit))
        << "the own page does not show the edit in production";
    journey.shot(QStringLiteral("edit-photos-producing"));
    ASSERT_TRUE(journey.waitUntil(
        [&] {
            const QStringList now = cachedVideos(journey.dataFolder());
            return now.size() == 1 && contentOf(now.front()) != firstBytes;
        },
        RenderLimit))
        << "the new version never reaches the app";
    EXPECT_TRUE(journey.waitForStillScreen(showsTheDraft, ScreenLimit)) << "the own page does not show the new version";
    journey.shot(QStringLiteral("edit-photos-new-version"));
    const QJsonArray after = ownVideosOnTheService(journey);
    ASSERT_EQ(after.size(), 1) << "the edit made a second video";
    const QJsonObject listed = after.first().toObject();
    EXPECT_EQ(listed.value(QStringLiteral("video_id")).toString(), video);
    QStringList listedIds;
    for (const auto& id : listed.value(QStringLiteral("img_fids")).toArray()) {
        listedIds.append(QString::number(id.toInteger()));
    }
    EXPECT_EQ(asSet(listedIds), asSet(editedIds)) << "the service does not keep the new photos";
    EXPECT_TRUE(quitInOrder(journey));
}

} // namespace
