#pragma once
/// The steps of the main road's creation that need no screen: every task status, and the album as the photo picker
/// lists it. For programs and tests that link the photo library.

#include "core/data/video_codes.h"
#include "platform/device/photo_library.h"
#include "support/wait.h"

#include <QStringList>

#include <optional>
#include <vector>

namespace testsupport {

/// Every status a creation task can have, to list all of a user's tasks.
inline const QList<VideoStatus> AllTaskStatuses = {VideoStatus::New,
                                                   VideoStatus::DraftAtPhotos,
                                                   VideoStatus::DraftAtTheme,
                                                   VideoStatus::Uploading,
                                                   VideoStatus::Producing,
                                                   VideoStatus::Produced,
                                                   VideoStatus::Published,
                                                   VideoStatus::ServiceFailed,
                                                   VideoStatus::ServiceFailedOther,
                                                   VideoStatus::ServiceFailedNoSpace,
                                                   VideoStatus::ServiceUnknown,
                                                   VideoStatus::LocalFailed};

/// Every photo of the album's saved-photos group, as the picker lists them; empty when there is none.
inline QStringList albumAssets(platform::PhotoLibrary& library)
{
    std::optional<QStringList> urls;
    std::vector<platform::Connection> lookups;
    lookups.push_back(library.groups(platform::AssetGroupType::SavedPhotos, [&](auto groups) {
        if (!groups.ok() || groups.value().empty()) {
            urls = QStringList();
            return;
        }
        lookups.push_back(library.assets(groups.value().front(), [&](auto assets) {
            QStringList found;
            for (const auto& asset : assets.ok() ? assets.value() : std::vector<platform::Asset>{}) {
                found.append(asset.url);
            }
            urls = found;
        }));
    }));
    waitUntil([&] { return urls.has_value(); });
    return urls.value_or(QStringList());
}

} // namespace testsupport
