#pragma once
/// Steps of making a video that journeys on either device share: picking photos, choosing a theme, and what the
/// app and the service keep of the video afterwards.

#include "journeys/journey.h"

#include <QJsonArray>
#include <QPoint>
#include <QString>
#include <QStringList>
#include <QUrlQuery>

#include <chrono>

namespace journeys {

/// The user's own videos, as the service lists them to the logged-in user of `journey`.
QJsonArray ownVideosOnTheService(Journey& journey);

/// From the main screen: five photos of the album and a theme (screenshots named as `shots` begins), then
/// "produce"; the id of the video once the service lists it among the user's own, empty when it never does.
QString makeAVideo(Journey& journey, const QString& shots = {});
/// The id of the user's first video once the service lists it within `limit`; empty when it does not.
QString theOwnVideoOnTheService(Journey& journey, std::chrono::milliseconds limit);

/// The value of header `name` in the last request of `path` that the service saw; empty when it had none.
QString lastHeader(Journey& journey, const QString& path, const QString& name);

/// What the app sent with its last create request, as form fields.
QUrlQuery lastCreateRequest(Journey& journey);

/// The photo ids of a create request's "img_ids" (a JSON array of texts).
QStringList photoIdsOf(const QUrlQuery& create);

/// The bytes of the file with `fsId` in the user's cloud space, fetched from the storage as the app fetches
/// them; empty when the service never stored such a file for the app.
QByteArray cloudFileBytes(Journey& journey, const QString& fsId);

/// The bytes of the file at `path`; empty when it cannot be read.
QByteArray contentOf(const QString& path);
/// The size of the file at `path`, or -1 when there is none.
qint64 sizeOf(const QString& path);
/// The cached file of the service's video `video` in the app's data folder.
QString cachedVideoFile(Journey& journey, const QString& video);

/// The SQLite file at `path` opens and passes its integrity check.
::testing::AssertionResult databaseIsWhole(const QString& path);

/// Ends the app as closing its window does; on failure says whether it hung or how it ended, with its last words.
::testing::AssertionResult quitInOrder(Journey& journey);

/// The files of the album whose bytes are `bytes` (their paths).
QStringList albumFilesHolding(Journey& journey, const QByteArray& bytes);

} // namespace journeys
