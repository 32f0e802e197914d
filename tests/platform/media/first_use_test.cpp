// The media libraries come into the process with the first call into them, not at its start.
#include "support/loaded_libraries.h"

#include <gtest/gtest.h>

extern "C" {
#include <libavutil/avstring.h>
#include <libavutil/avutil.h>
#include <libavutil/mem.h>
#include <libavutil/rational.h>
}

namespace {

/// The calls that bind their functions on the way: a double argument and a structure result, a variadic call mixing
/// whole numbers, text and a double, and the same functions once bound.
void callTheMediaLibrary()
{
    const AVRational half = av_d2q(0.5, 100);
    EXPECT_EQ(half.num, 1);
    EXPECT_EQ(half.den, 2);
    char* text = av_asprintf("%d %s %.2f", 42, "frames", 2.5);
    ASSERT_NE(text, nullptr);
    EXPECT_STREQ(text, "42 frames 2.50");
    av_free(text);
    EXPECT_EQ(av_d2q(0.25, 100).den, 4);
    EXPECT_EQ(avutil_version(), unsigned(LIBAVUTIL_VERSION_INT));
}

#if defined(__x86_64__)

TEST(LoadOnFirstUse, AMediaLibraryComesWithItsFirstCallAndEachCallKeepsItsArgumentsAndResult)
{
    ASSERT_FALSE(testsupport::libraryLoaded("libavutil.so"));
    ASSERT_FALSE(testsupport::libraryLoaded("libavcodec.so"));
    callTheMediaLibrary();
    EXPECT_TRUE(testsupport::libraryLoaded("libavutil.so"));
    EXPECT_FALSE(testsupport::libraryLoaded("libavcodec.so")); // only what was called
}

#else

// Elsewhere the stubs are not built and the media libraries are linked as usual: there from the start.
TEST(LoadOnFirstUse, WithoutStubsTheMediaLibrariesAreLinkedAndCalledAsUsual)
{
    EXPECT_TRUE(testsupport::libraryLoaded("libavutil.so"));
    callTheMediaLibrary();
}

#endif

} // namespace
