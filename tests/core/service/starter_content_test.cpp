#include "service_fixture.h"

#include "core/service/account_requests.h"
#include "core/service/download_requests.h"
#include "core/service/image_diff_requests.h"
#include "core/service/video_models.h"

#include "core/data/image_file_model.h"

#include <QImage>

#include <set>

namespace {

class StarterContentTest : public ServiceTest {};

} // namespace

TEST_F(StarterContentTest, AFirstStartHasCataloguesPublishedVideosAndADatedAlbum)
{
    devservice::cloud::startStarterContent(service.service());
    devservice::cloud::waitForStarterContent(service.service());
    logIn("uid-newcomer", "newcomer");

    Replies hot;
    HTTPFacade::videoHotListWithTag(QVariant(), 0, 0, 20, hot.callBack());
    ASSERT_TRUE(settle(hot));
    auto videos = hot.last().model<VideoListRequestModel>();
    ASSERT_TRUE(videos);
    ASSERT_EQ(videos->videoList().size(), 3u);
    std::set<QString> owners;
    for (const auto& video : videos->videoList()) {
        EXPECT_EQ(ConvertUnit::convertVideoStatus(*video), 7);
        owners.insert(video->uk().value_or(""));
    }
    EXPECT_EQ(owners.size(), 3u);
    Replies cover;
    HTTPFacade::downResource(videos->videoList().front()->coverDlink().value_or(""), folder.file("cover.jpg"),
                             cover.callBack());
    ASSERT_TRUE(settle(cover));
    EXPECT_FALSE(QImage(folder.file("cover.jpg")).isNull());

    Replies catalogues;
    HTTPFacade::checkUserGlobalConfig(1, QVariantMap{{"reelix_theme", 0}, {"reelix_music", 0}, {"reelix_tags", 0}},
                                      catalogues.callBack());
    ASSERT_TRUE(settle(catalogues));
    const QVariantMap config = *catalogues.last().model<UserGlobalConfigModel>()->globalConfigDic();
    const QVariantList themes = config.value("reelix_theme").toMap().value("theme_list").toList();
    const QVariantList music = config.value("reelix_music").toMap().value("music_list").toList();
    ASSERT_GE(themes.size(), 3);
    ASSERT_GE(music.size(), 3);
    EXPECT_FALSE(config.value("reelix_tags").toMap().value("tags").toList().isEmpty());
    Replies media;
    HTTPFacade::downMutiResource(
        {themes[0].toMap().value("video_url").toString(), music[0].toMap().value("url").toString()},
        {folder.file("preview.mp4"), folder.file("tune.wav")}, media.callBack());
    ASSERT_TRUE(settle(media));
    EXPECT_TRUE(media.last().model()) << media.errorCode() << " "
                                      << (media.last().error() && media.last().error()->originModel()
                                              ? media.last().error()->originModel()->description().toStdString()
                                              : std::string());

    Replies banners;
    HTTPFacade::getHotResourceWithStart(0, 10, 0, banners.callBack());
    ASSERT_TRUE(settle(banners));
    ASSERT_TRUE(banners.last().model<HotResourceRequsetModel>()->resourceList());
    EXPECT_EQ(banners.last().model<HotResourceRequsetModel>()->resourceList()->size(), 2u);

    Replies album;
    HTTPFacade::getImageDiffWithCursor(std::nullopt, album.callBack());
    ASSERT_TRUE(settle(album));
    auto page = album.last().model<ImageDiffResponseModel>();
    ASSERT_TRUE(page && page->imageFileArray);
    ASSERT_EQ(page->imageFileArray->size(), 12u);
    std::set<int> months;
    for (const auto& photo : *page->imageFileArray) {
        EXPECT_TRUE(photo->dateTaken);
        months.insert(photo->yearMonth != 0 ? photo->yearMonth : photo->year * 100 + photo->month);
    }
    EXPECT_GE(months.size(), 3u);
}
