#include "support/service_fixture.h"

#include "devservice/cloud/cloud.h"
#include "devservice/cloud/cloud_state.h"

#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>

namespace {

// While other threads store assets (a render in the background does), a committed file's id is still the id of
// the row that was written for it, never that of another row.
TEST(CloudStore, ACommittedFileNamesItsOwnRowWhileAssetsAreStored)
{
    testsupport::ServiceFixture service;
    auto cloud = devservice::cloud::cloudOf(service.service());
    cloud->waitForSeed();
    const std::int64_t uk = cloud->userForUid("store-1", "store");
    const std::string md5 = cloud->putBlock("the bytes of one photo");

    std::atomic_bool done = false;
    std::thread assets([&] {
        for (int i = 0; !done && i < 20000; ++i) {
            cloud->putAsset("asset-" + std::to_string(i % 50), "application/octet-stream", "x");
        }
    });
    int wrong = 0;
    for (int i = 0; i < 40; ++i) {
        const std::string path = "/photos/" + std::to_string(i) + ".jpg";
        const auto file = cloud->commitFile(uk, path, devservice::cloud::json::array({md5}), false);
        const auto stored = cloud->fileById(file.fsId);
        wrong += stored && stored->path == path && stored->uk == uk ? 0 : 1;
    }
    done = true;
    assets.join();
    EXPECT_EQ(wrong, 0) << "of 40 files";
}

} // namespace
