// Telling a file that is a clip by itself from one that is not: what the caches keep.
#include "media_fixtures.h"

#include "platform/media/media_input.h"
#include "support/sandbox.h"

#include <QFile>

#include <gtest/gtest.h>

namespace {

void writeText(const QString& path, const QByteArray& text)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(text);
}

TEST(ClipFile, AClipWithSoundOrPictureIsOneAndWhatIsEmptyCutTextOrReachesElsewhereIsNot)
{
    testsupport::TemporaryFolder folder;
    mediatest::writeVideo(folder.file("video.mp4"), 0.5, {64, 48}, true);
    mediatest::writeVideo(folder.file("silent.mp4"), 0.5, {64, 48}, false);
    mediatest::writeTone(folder.file("tone.mp4"), 0.2); // music previews are kept under the videos' name
    QFile whole(folder.file("video.mp4"));
    ASSERT_TRUE(whole.open(QIODevice::ReadOnly));
    writeText(folder.file("cut.mp4"), whole.read(40));
    writeText(folder.file("empty.mp4"), {});
    writeText(folder.file("notes.mp4"), QByteArray("{\"not\": \"a clip\"}\n").repeated(100));
    // A playlist is no clip of its own, even when what it names is at hand.
    writeText(folder.file("list.mp4"), "#EXTM3U\n#EXT-X-TARGETDURATION:1\n#EXTINF:0.5,\n" +
                                           QFile::encodeName(folder.file("video.mp4")) + "\n#EXT-X-ENDLIST\n");

    struct Case {
        const char* name;
        std::optional<platform::MediaError> error;
    };
    const Case cases[] = {
        {"video.mp4", {}},
        {"silent.mp4", {}},
        {"tone.mp4", {}},
        {"cut.mp4", platform::MediaError::NotMedia},
        {"empty.mp4", platform::MediaError::NotMedia},
        {"notes.mp4", platform::MediaError::NotMedia},
        {"list.mp4", platform::MediaError::NotMedia},
        {"missing.mp4", platform::MediaError::CannotOpen},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const platform::Status checked = platform::media::checkClipFile(folder.file(c.name));
        EXPECT_EQ(checked.ok(), !c.error) << checked.error().message.toStdString();
        if (c.error && !checked) {
            EXPECT_EQ(checked.error().code, int(*c.error));
            EXPECT_TRUE(checked.error().message.contains(folder.file(c.name))) << "the message names the file";
        }
    }
}

} // namespace
