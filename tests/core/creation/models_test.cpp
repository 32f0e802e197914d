// The picked photos kept in the video model, the editable copy of a produced video and the draft it leaves.
#include "creation_world.h"

#include "core/creation/catalogue_manage.h"
#include "core/creation/image_picked_model.h"
#include "core/creation/video_model_additions.h"

#include "core/data/theme_list_dao.h"
#include "core/data/theme_model.h"
#include "core/data/trans_file_list_dao.h"
#include "core/data/trans_file_model.h"

using A = VideoModelAdditions;

namespace {

std::shared_ptr<ImagePickedModel> phone(const QString& url)
{
    return ImagePickedModel::initWithAsset(GridAsset::initWithUrl(url));
}

std::shared_ptr<ImagePickedModel> cloudPhoto(quint64 fid)
{
    auto meta = std::make_shared<ImageFileModel>();
    meta->fid = fid;
    return ImagePickedModel::initWithCacheFileMetaModel(meta);
}

} // namespace

class CreationModels : public CreationTest {
protected:
    CreationModels() { logIn(); }
};

TEST_F(CreationModels, PickingIsIdempotentObservedAndComparesByOrigin)
{
    VideoModel video;
    std::vector<ImagesChange> changes;
    auto watch = video.observeImages([&](const ImagesChange& change) { changes.push_back(change); });

    A::pickedImage(video, *phone("assets-library://asset/a"));
    A::pickedImage(video, *phone("assets-library://asset/a"));
    A::pickedImage(video, *cloudPhoto(9000000000000000001ull));
    A::pickedImage(video, *cloudPhoto(9000000000000000001ull));
    EXPECT_EQ(video.localImagesArray(), QStringList{"assets-library://asset/a"});
    ASSERT_EQ(video.netImagesArray().size(), 1);
    EXPECT_EQ(video.netImagesArray()[0].toULongLong(), 9000000000000000001ull);
    EXPECT_EQ(A::imagePickedCount(video), 2u);
    EXPECT_EQ(changes.size(), 2u);

    A::unpickedImage(video, *phone("assets-library://asset/other"));
    EXPECT_EQ(changes.size(), 2u);
    // A stored list may hold its ids as texts; they are the same photos.
    video.setNetImagesArray({QStringLiteral("9000000000000000001")});
    EXPECT_TRUE(A::imageIsPicked(video, *cloudPhoto(9000000000000000001ull)));
    A::unpickedImage(video, *cloudPhoto(9000000000000000001ull));
    A::unpickedImage(video, *phone("assets-library://asset/a"));
    EXPECT_FALSE(A::hasImagePicked(video));
    EXPECT_EQ(changes.back().kind, ImagesChange::Kind::Removal);

    EXPECT_TRUE(phone("u")->isEqual(*phone("u")));
    EXPECT_FALSE(phone("u")->isEqual(*cloudPhoto(1)));
    EXPECT_FALSE(cloudPhoto(1)->isEqual(*phone("u")));
    EXPECT_FALSE(phone("")->isEqual(*phone("")));
    EXPECT_TRUE(cloudPhoto(7)->isEqual(*cloudPhoto(7)));
}

TEST_F(CreationModels, PickedListHasPhonePhotosInPickOrderThenCloudPhotosNewestFirst)
{
    storeCloudPhoto(11, 1000.0);
    storeCloudPhoto(12, 2000.0);
    VideoModel video;
    video.setLocalImagesArray({"assets-library://asset/A", "assets-library://asset/B"});
    video.setNetImagesArray(
        {QVariant::fromValue<quint64>(11), QVariant::fromValue<quint64>(12), QVariant::fromValue<quint64>(404)});

    const auto picked = A::pickedImages(video);
    ASSERT_EQ(picked.size(), 4u);
    EXPECT_EQ(picked[0]->gridAsset()->url(), QStringLiteral("assets-library://asset/A"));
    EXPECT_EQ(picked[1]->gridAsset()->url(), QStringLiteral("assets-library://asset/B"));
    EXPECT_EQ(picked[2]->cloudFile()->fid, 12u);
    EXPECT_EQ(picked[3]->cloudFile()->fid, 11u);
    EXPECT_EQ(A::imagePickedCount(video), 5u); // the id without a row still counts
}

TEST_F(CreationModels, APhonePhotoThatIsGoneAnswersThePlaceholderAndIsMarkedDeleted)
{
    const QString present = addPhoto("here.jpg", Qt::green);
    QFile::remove(QDir(photos.path()).filePath("gone.jpg"));
    const QString gone = QStringLiteral("assets-library://asset/asset.JPG?id=0000dead&ext=JPG");

    auto missing = phone(gone);
    EXPECT_FALSE(missing->isDeleted());
    std::optional<ui::Image> answer;
    auto request = missing->thumbnailWithCompletionBlock([&](const ui::Image& image) { answer = image; });
    WAIT_UNTIL(answer.has_value());
    EXPECT_EQ(*answer, missingPhotoImage());
    EXPECT_TRUE(missing->isDeleted());

    auto found = phone(present);
    std::optional<ui::Image> thumb;
    auto second = found->thumbnailWithCompletionBlock([&](const ui::Image& image) { thumb = image; });
    WAIT_UNTIL(thumb.has_value());
    EXPECT_FALSE(thumb->isNull());
    EXPECT_EQ(thumb->pixels().width(), platform::PhotoLibrary::kThumbnailSide);
    EXPECT_FALSE(found->isDeleted());
    EXPECT_TRUE(found->gridAsset()->asset().has_value());

    // No URL: nothing is asked and nothing answers; a deleted cloud photo answers the placeholder at once.
    bool called = false;
    auto none = phone("")->thumbnailWithCompletionBlock([&](const ui::Image&) { called = true; });
    auto meta = std::make_shared<ImageFileModel>();
    meta->isDelete = true;
    std::optional<ui::Image> cloudAnswer;
    auto cloud = ImagePickedModel::initWithCacheFileMetaModel(meta)->thumbnailWithCompletionBlock(
        [&](const ui::Image& image) { cloudAnswer = image; });
    EXPECT_TRUE(cloudAnswer.has_value());
    testsupport::waitUntil([] { return false; }, std::chrono::milliseconds(100));
    EXPECT_FALSE(called);
}

TEST_F(CreationModels, AnEditableCopyMayChangeItsPhotosOnlyWhileAllStillExist)
{
    for (quint64 fid = 1; fid <= 8; ++fid) {
        storeCloudPhoto(fid, 1000.0 + double(fid));
    }
    VideoModel produced;
    produced.videoID = QStringLiteral("4711");
    produced.themeID = QStringLiteral("1");
    produced.musicID = QStringLiteral("2");
    produced.videoStatus = VideoStatus::Produced;
    QVariantList ids;
    for (quint64 fid = 1; fid <= 8; ++fid) {
        ids.append(QVariant::fromValue(fid));
    }
    produced.setNetImagesArray(ids);

    auto edit = VideoModelAdditions::toEditable(produced);
    EXPECT_EQ(edit->createType, VideoCreateType::NewVersion);
    EXPECT_TRUE(A::allowsImageEditing(*edit));
    EXPECT_EQ(A::imagePickedCount(*edit), 8u);
    EXPECT_FALSE(A::allowsProduce(*edit)); // nothing changed yet
    edit->musicID = QStringLiteral("3");
    EXPECT_TRUE(A::allowsProduce(*edit));
    edit->musicID = QStringLiteral("2");
    A::unpickedImage(*edit, *cloudPhoto(3));
    A::pickedImage(*edit, *cloudPhoto(3));
    EXPECT_FALSE(A::allowsProduce(*edit)); // the same photos in another order
    A::unpickedImage(*edit, *cloudPhoto(3));
    EXPECT_TRUE(A::allowsProduce(*edit));
    EXPECT_FALSE(A::allowsImageEditing(*edit->copyVideo())); // the attached values are not copied

    // One photo deleted on the service: the copy keeps exactly the video's photos and may not change them.
    ImageFileDiffDao::deleteImageFileModelWithFidArray({QVariant::fromValue<quint64>(5)});
    auto locked = VideoModelAdditions::toEditable(produced);
    EXPECT_FALSE(A::allowsImageEditing(*locked));
    EXPECT_EQ(locked->netImagesArray(), produced.netImagesArray());
    EXPECT_TRUE(locked->localImagesArray().isEmpty());
    EXPECT_FALSE(A::allowsProduce(*locked));
    locked->themeID = QStringLiteral("9");
    EXPECT_TRUE(A::allowsProduce(*locked));
}

TEST_F(CreationModels, ProduceRulesForNewVideosAndEditsWithoutSnapshot)
{
    VideoModel fresh;
    EXPECT_FALSE(A::allowsProduce(fresh));
    fresh.themeID = QStringLiteral("1");
    EXPECT_TRUE(A::allowsProduce(fresh));

    // An edit of a task that failed locally has no snapshot: it counts as changed.
    VideoModel retried;
    retried.createType = VideoCreateType::NewVersion;
    retried.themeID = QStringLiteral("1");
    EXPECT_TRUE(A::allowsProduce(retried));
    retried.createType = static_cast<VideoCreateType>(1);
    EXPECT_FALSE(A::allowsProduce(retried));
}

TEST_F(CreationModels, TheDraftFollowsWhatANewVideoHolds)
{
    VideoModel video;
    A::pickedImage(video, *phone("assets-library://asset/first"));
    A::saveStatus(video, VideoStatus::DraftAtPhotos);
    auto draft = VideoCreateManage::sharedVideoCreateManage().getLocalDraftVideo();
    ASSERT_TRUE(draft);
    EXPECT_EQ(draft->videoID, video.videoID);
    EXPECT_EQ(draft->videoStatus, VideoStatus::DraftAtPhotos);

    video.themeID = QStringLiteral("3");
    A::saveStatus(video, VideoStatus::DraftAtTheme);
    EXPECT_EQ(VideoCreationFileDAO::getVideoArrayByStatusArray({VideoStatus::DraftAtPhotos, VideoStatus::DraftAtTheme})
                  .size(),
              1u);
    video.themeID.clear();
    A::unpickedImage(video, *phone("assets-library://asset/first"));
    A::saveStatus(video, VideoStatus::DraftAtPhotos);
    EXPECT_FALSE(VideoCreateManage::sharedVideoCreateManage().getLocalDraftVideo());

    VideoModel edit;
    edit.createType = VideoCreateType::NewVersion;
    edit.themeID = QStringLiteral("3");
    A::saveStatus(edit, VideoStatus::DraftAtTheme);
    EXPECT_FALSE(VideoCreateManage::sharedVideoCreateManage().getLocalDraftVideo());
    EXPECT_EQ(edit.videoStatus, VideoStatus::New);
}

TEST_F(CreationModels, AOneTimeHotMarkerClearsForGoodOthersStay)
{
    ThemeModel once;
    once.themeID = QStringLiteral("1");
    once.hotType = 1;
    once.hotWord = QStringLiteral("https://127.0.0.1/hot.png");
    ThemeModel lasting = once;
    lasting.themeID = QStringLiteral("2");
    lasting.hotType = 2;
    ASSERT_TRUE(ThemeListDAO::insertTheme(&once));
    ASSERT_TRUE(ThemeListDAO::insertTheme(&lasting));
    EXPECT_EQ(ThemeModelAdditions::hotImageUrl(once), QUrl("https://127.0.0.1/hot.png"));

    ThemeModelAdditions::saveHot(once);
    ThemeModelAdditions::saveHot(lasting);
    EXPECT_EQ(once.hotType, 0);
    EXPECT_FALSE(ThemeModelAdditions::hotImageUrl(once));
    for (const auto& theme : ThemePickerManage::sharedThemePickerManage().getThemeList()) {
        EXPECT_EQ(theme->hotType, theme->themeID == QLatin1String("1") ? 0 : 2) << theme->themeID.toStdString();
    }
}
