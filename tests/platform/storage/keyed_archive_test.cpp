#include "platform/storage/atomic_file.h"
#include "platform/storage/keyed_archive.h"

#include "support/sandbox.h"

#include <QDateTime>
#include <QFile>
#include <QTimeZone>

#include <gtest/gtest.h>

#include <limits>
#include <sys/stat.h>

using namespace platform;
using testsupport::TemporaryFolder;

namespace {

class Creation : public Archivable {
public:
    QString videoId;
    quint64 fid = 0;
    std::shared_ptr<Creation> draft;

    QString archiveClassName() const override { return QStringLiteral("Creation"); }
    void encodeWith(KeyedArchiver& archiver) const override
    {
        archiver.encode("videoID", videoId);
        archiver.encode("fid", QVariant::fromValue(fid));
        archiver.encodeObject("draft", draft.get());
    }
    void decodeWith(const KeyedUnarchiver& unarchiver) override
    {
        videoId = unarchiver.decode("videoID").toString();
        fid = unarchiver.decode("fid").toULongLong();
        draft = unarchiver.decodeObjectOf<Creation>("draft");
    }
};

class Video : public Creation {
public:
    QDateTime created;
    QVariant description; // absent stays absent

    QString archiveClassName() const override { return QStringLiteral("Video"); }
    void encodeWith(KeyedArchiver& archiver) const override
    {
        Creation::encodeWith(archiver);
        archiver.encode("created", created);
        archiver.encode("desc", description);
    }
    void decodeWith(const KeyedUnarchiver& unarchiver) override
    {
        Creation::decodeWith(unarchiver);
        created = unarchiver.decode("created").toDateTime();
        description = unarchiver.decode("desc");
    }
};

class Unregistered : public Archivable {
public:
    QString archiveClassName() const override { return QStringLiteral("Unregistered"); }
    void encodeWith(KeyedArchiver&) const override {}
    void decodeWith(const KeyedUnarchiver&) override {}
};

class KeyedArchive : public testing::Test {
protected:
    void SetUp() override
    {
        registerArchivableClass<Creation>("Creation");
        registerArchivableClass<Video>("Video");
    }
};

} // namespace

TEST_F(KeyedArchive, RestoresTheSubclassWithNestedObjectsAndAbsentKeys)
{
    Video video;
    video.videoId = "local_1419984000";
    video.fid = std::numeric_limits<quint64>::max();
    video.created = QDateTime::fromMSecsSinceEpoch(1419984000123, QTimeZone::utc());
    video.draft = std::make_shared<Creation>();
    video.draft->videoId = "draft";

    TemporaryFolder folder;
    ASSERT_TRUE(archiveObjectToFile(folder.file("video.archive"), video).ok());
    const auto restored = unarchiveObjectFromFile(folder.file("video.archive"));
    ASSERT_TRUE(restored.ok()) << restored.error().message.toStdString();
    const auto back = std::dynamic_pointer_cast<Video>(*restored);
    ASSERT_TRUE(back);
    EXPECT_EQ(back->videoId, video.videoId);
    EXPECT_EQ(back->fid, video.fid);
    EXPECT_EQ(back->created, video.created);
    EXPECT_FALSE(back->description.isValid());
    ASSERT_TRUE(back->draft);
    EXPECT_EQ(back->draft->videoId, "draft");
    EXPECT_FALSE(std::dynamic_pointer_cast<Video>(back->draft));
    EXPECT_FALSE(back->draft->draft);
}

TEST_F(KeyedArchive, ListsKeepTheirOrderAndKinds)
{
    auto first = std::make_shared<Video>();
    first->videoId = "1";
    auto second = std::make_shared<Creation>();
    second->videoId = "2";
    const auto bytes = archiveObjects({first, second});
    ASSERT_TRUE(bytes.ok());
    const auto back = unarchiveObjects(*bytes);
    ASSERT_TRUE(back.ok());
    ASSERT_EQ(back->size(), 2u);
    EXPECT_TRUE(std::dynamic_pointer_cast<Video>(back->at(0)));
    EXPECT_EQ(std::dynamic_pointer_cast<Creation>(back->at(1))->videoId, "2");
}

TEST_F(KeyedArchive, OnlyRegisteredClassesAndSoundArchivesDecode)
{
    const auto foreign = unarchiveObject(archiveObject(Unregistered()).value());
    ASSERT_FALSE(foreign.ok());
    EXPECT_TRUE(foreign.error().message.contains("Unregistered"));

    // An unregistered class deep inside fails the whole archive rather than dropping a field silently.
    Creation outer;
    auto bytes = archiveObject(outer).value();
    bytes.replace("\"Creation\"", "\"Evil\"");
    EXPECT_FALSE(unarchiveObject(bytes).ok());

    for (const QByteArray& bad : {QByteArray(), QByteArray("garbage"), QByteArray("{\"map\":{}}"), QByteArray("[1,2]"),
                                  archiveObject(outer).value().left(20)}) {
        EXPECT_FALSE(unarchiveObject(bad).ok()) << bad.constData();
    }
    TemporaryFolder folder;
    EXPECT_EQ(unarchiveObjectFromFile(folder.file("missing")).error().code, static_cast<int>(StorageError::NotFound));
}

TEST_F(KeyedArchive, AFileThatHoldsTheArchiveAlreadyIsNotWrittenAgain)
{
    TemporaryFolder folder;
    const QString path = folder.file("video.archive");
    const auto inode = [&] {
        struct stat info {};
        return ::stat(QFile::encodeName(path).constData(), &info) == 0 ? info.st_ino : ino_t(0);
    };
    Video video;
    video.videoId = "1";
    ASSERT_TRUE(archiveObjectToFile(path, video).ok());
    const ino_t first = inode();
    ASSERT_NE(first, ino_t(0));

    ASSERT_TRUE(archiveObjectToFile(path, video).ok());
    EXPECT_EQ(inode(), first); // an atomic write would have put a new file in its place

    video.videoId = "2";
    ASSERT_TRUE(archiveObjectToFile(path, video).ok());
    EXPECT_NE(inode(), first);
    const auto back = std::dynamic_pointer_cast<Video>(unarchiveObjectFromFile(path).value());
    ASSERT_TRUE(back);
    EXPECT_EQ(back->videoId, "2");
}
