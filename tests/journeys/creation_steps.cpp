#include "journeys/creation_steps.h"

#include "core/data/sqlite_database.h"

#include <QCryptographicHash>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QUrl>

namespace journeys {

namespace {

using namespace std::chrono_literals;

const QString StoragePath = QStringLiteral("/rest/2.0/qbs/file");
const QString FileCommitPath = QStringLiteral("/api/create");

/// The storage's app id, as the app sent it with its storage requests.
QString storageAppId(Journey& journey)
{
    for (const auto& entry : journey.service.journal()) {
        const QJsonObject request = entry.toObject();
        if (request.value(QStringLiteral("path")).toString() == StoragePath) {
            const QUrlQuery query(request.value(QStringLiteral("query")).toString());
            if (query.hasQueryItem(QStringLiteral("app_id"))) {
                return query.queryItemValue(QStringLiteral("app_id"));
            }
        }
    }
    return {};
}

/// Where the service stored the file `fsId`, as its answer to the app's file commit said.
QString committedPath(Journey& journey, const QString& fsId)
{
    for (const auto& entry : journey.service.journal()) {
        const QJsonObject request = entry.toObject();
        if (request.value(QStringLiteral("path")).toString() != FileCommitPath) {
            continue;
        }
        const QJsonObject reply =
            QJsonDocument::fromJson(request.value(QStringLiteral("reply")).toString().toUtf8()).object();
        if (QString::number(reply.value(QStringLiteral("fs_id")).toInteger()) == fsId) {
            return reply.value(QStringLiteral("path")).toString();
        }
    }
    return {};
}

} // namespace

QJsonArray ownVideosOnTheService(Journey& journey)
{
    return QJsonDocument::fromJson(journey.service.askAs(journey.sessionToken(), "GET", "/reelix/list"))
        .object()
        .value(QStringLiteral("video_list"))
        .toArray();
}

QUrlQuery lastCreateRequest(Journey& journey)
{
    return QUrlQuery(journey.lastSent(QStringLiteral("/reelix/create")));
}

QStringList photoIdsOf(const QUrlQuery& create)
{
    QStringList ids;
    const QJsonArray list =
        QJsonDocument::fromJson(create.queryItemValue(QStringLiteral("img_ids"), QUrl::FullyDecoded).toUtf8()).array();
    for (const auto& id : list) {
        ids.append(id.isString() ? id.toString() : QString::number(id.toInteger()));
    }
    return ids;
}

QByteArray cloudFileBytes(Journey& journey, const QString& fsId)
{
    const QString path = committedPath(journey, fsId);
    const QString appId = storageAppId(journey);
    if (path.isEmpty() || appId.isEmpty()) {
        return {};
    }
    QUrlQuery query;
    query.addQueryItem(QStringLiteral("method"), QStringLiteral("download"));
    query.addQueryItem(QStringLiteral("app_id"), appId);
    query.addQueryItem(QStringLiteral("path"), QString::fromLatin1(QUrl::toPercentEncoding(path)));
    return journey.service.askAs(journey.sessionToken(), "GET",
                                 (StoragePath + QLatin1Char('?') + query.query(QUrl::FullyEncoded)).toUtf8());
}

QString makeAVideo(Journey& journey, const QString& shots)
{
    if (!journey.pickFivePhotosAndATheme(shots)) {
        return {};
    }
    journey.tap(RightBarItem);
    if (!journey.waitForRequests(QStringLiteral("/reelix/create"), 1, 240s)) {
        return {};
    }
    return theOwnVideoOnTheService(journey, 30s);
}

QString theOwnVideoOnTheService(Journey& journey, std::chrono::milliseconds limit)
{
    QString video;
    journey.waitUntil(
        [&] {
            const QJsonArray own = ownVideosOnTheService(journey);
            video = own.isEmpty() ? QString() : own.first().toObject().value(QStringLiteral("video_id")).toString();
            return !video.isEmpty();
        },
        limit);
    return video;
}

QString lastHeader(Journey& journey, const QString& path, const QString& name)
{
    QString value;
    for (const auto& entry : journey.service.journal()) {
        const QJsonObject request = entry.toObject();
        if (request.value(QStringLiteral("path")).toString() != path) {
            continue;
        }
        value.clear();
        for (const auto& header : request.value(QStringLiteral("headers")).toArray()) {
            if (header.toArray().at(0).toString().compare(name, Qt::CaseInsensitive) == 0) {
                value = header.toArray().at(1).toString();
            }
        }
    }
    return value;
}

QByteArray contentOf(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

qint64 sizeOf(const QString& path)
{
    const QFileInfo file(path);
    return file.exists() ? file.size() : -1;
}

QString cachedVideoFile(Journey& journey, const QString& video)
{
    return journey.dataFolder() + QStringLiteral("/Library/Caches/video/") +
           QString::fromLatin1(QCryptographicHash::hash(video.toUtf8(), QCryptographicHash::Md5).toHex()) +
           QStringLiteral(".mp4");
}

::testing::AssertionResult databaseIsWhole(const QString& path)
{
    auto database = sql::Database::open(path);
    if (!database) {
        return ::testing::AssertionFailure() << path.toStdString() << " does not open";
    }
    QString verdict;
    database->query(QStringLiteral("PRAGMA integrity_check"), {}, [&](const sql::Row& row) {
        verdict += row.firstValue().toString();
        return true;
    });
    if (verdict != QLatin1String("ok")) {
        return ::testing::AssertionFailure() << path.toStdString() << ": " << verdict.toStdString();
    }
    return ::testing::AssertionSuccess();
}

::testing::AssertionResult quitInOrder(Journey& journey)
{
    if (journey.quit()) {
        return ::testing::AssertionSuccess();
    }
    const bool hung = journey.app && journey.app->started();
    const QString said = journey.app ? journey.app->output().right(2000) : QString();
    const bool threadsKept = hung && !journey.app->threadsWhenItHung().isEmpty();
    return ::testing::AssertionFailure() << (hung ? "the app did not end" : "the app did not end in good order")
                                         << (threadsKept ? " (where its threads stood is kept with its output)" : "")
                                         << "; its last output:\n"
                                         << said.toStdString();
}

QStringList albumFilesHolding(Journey& journey, const QByteArray& bytes)
{
    QStringList files;
    QDirIterator album(journey.albumFolder(), QDir::Files, QDirIterator::Subdirectories);
    while (album.hasNext()) {
        const QString path = album.next();
        if (!bytes.isEmpty() && contentOf(path) == bytes) {
            files.append(path);
        }
    }
    return files;
}

} // namespace journeys
