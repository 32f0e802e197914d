#include "screens/creation/preview_players.h"

#include "platform/media/clip_source.h"

#include <gtest/gtest.h>

namespace {

TEST(PreviewStreams, OnlyWebAddressesFromTheCatalogueAreStreamed)
{
    struct Case {
        const char* url;
        bool streamed;
    };
    for (const Case& c : {Case{"https://127.0.0.1:8650/theme/1.mp4", true}, Case{"http://127.0.0.1/a.mp3", true},
                          Case{"HTTP://127.0.0.1/a.mp3", true}, Case{"file:///etc/passwd", false},
                          Case{"/etc/passwd", false}, Case{"concat:a|b", false}, Case{"tcp://127.0.0.1:9", false},
                          Case{"", false}, Case{"https:///nohost", false}}) {
        SCOPED_TRACE(c.url);
        const auto source = streamSource(QString::fromLatin1(c.url));
        EXPECT_EQ(source.has_value(), c.streamed);
    }
}

} // namespace
