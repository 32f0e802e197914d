// Sync: mirroring a cloud library of 100,000 photos through the app's cursor diff, against asking the same pages
// with bare libcurl, parsing them with a JSON library and inserting their rows into SQLite. Both ask a peer that
// holds the pages in memory, so that each answer is a lookup and a write.
#include "bench_service.h"
#include "bench_world.h"
#include "figures.h"
#include "memory_peer.h"

#include "core/data/image_file_diff_dao.h"
#include "core/transfer/image_file_diff_manage.h"

#include "platform/runtime/notification_center.h"
#include "platform/storage/deployment.h"

#include <curl/curl.h>
#include <nlohmann/json.hpp>
#include <sqlite3.h>

#include <QElapsedTimer>

#include <mutex>

namespace bench {

namespace {

constexpr int CloudPhotos = 100'000;
constexpr double SyncLimitSeconds = 600;

std::size_t collect(char* data, std::size_t size, std::size_t count, void* sink)
{
    static_cast<std::string*>(sink)->append(data, size * count);
    return size * count;
}

/// Rows stored by the baseline: the fields of a photo the mirror keeps. The whole mirror is one transaction, so
/// that the baseline waits for the disk once, not for every page.
bool insertPage(sqlite3_stmt* insert, const nlohmann::json& list)
{
    for (const auto& entry : list) {
        sqlite3_bind_int64(insert, 1, entry.value("fs_id", std::int64_t{0}));
        const std::string path = entry.value("path", std::string());
        const std::string md5 = entry.value("md5", std::string());
        sqlite3_bind_text(insert, 2, path.c_str(), -1, SQLITE_TRANSIENT);
        sqlite3_bind_int64(insert, 3, entry.value("size", std::int64_t{0}));
        sqlite3_bind_text(insert, 4, md5.c_str(), -1, SQLITE_TRANSIENT);
        sqlite3_bind_int(insert, 5, entry.value("_isdelete", 0));
        if (sqlite3_step(insert) != SQLITE_DONE) {
            return false;
        }
        sqlite3_reset(insert);
    }
    return true;
}

/// Pages through the list from the start; the number of rows stored, or -1 when a page failed.
long long bareMirror(const std::string& baseUrl, const std::string& token, const std::string& database)
{
    sqlite3* db = nullptr;
    if (sqlite3_open(database.c_str(), &db) != SQLITE_OK) {
        sqlite3_close(db);
        return -1;
    }
    sqlite3_exec(db,
                 "CREATE TABLE photos (fid INTEGER PRIMARY KEY, path TEXT, size INTEGER, md5 TEXT, deleted INTEGER)",
                 nullptr, nullptr, nullptr);
    sqlite3_stmt* insert = nullptr;
    sqlite3_prepare_v2(db, "INSERT OR REPLACE INTO photos VALUES (?, ?, ?, ?, ?)", -1, &insert, nullptr);
    CURL* curl = curl_easy_init();
    const std::string url = baseUrl + "/api/image/diff";
    const std::string cookie = "DOVEZ=" + token;
    std::string cursor;
    long long stored = 0;
    bool more = true;
    sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr);
    while (more) {
        std::string body;
        const std::string form = "cursor=" + cursor;
        curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
        curl_easy_setopt(curl, CURLOPT_COOKIE, cookie.c_str());
        curl_easy_setopt(curl, CURLOPT_POSTFIELDS, form.c_str());
        curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, collect);
        curl_easy_setopt(curl, CURLOPT_WRITEDATA, &body);
        if (curl_easy_perform(curl) != CURLE_OK) {
            stored = -1;
            break;
        }
        const nlohmann::json reply = nlohmann::json::parse(body, nullptr, false);
        if (!reply.is_object() || reply.value("errno", -1) != 0 || !reply.contains("list") ||
            !insertPage(insert, reply["list"])) {
            stored = -1;
            break;
        }
        stored += static_cast<long long>(reply["list"].size());
        cursor = reply.value("cursor", std::string());
        more = reply.value("has_more", 0) != 0;
    }
    if (sqlite3_exec(db, stored >= 0 ? "COMMIT" : "ROLLBACK", nullptr, nullptr, nullptr) != SQLITE_OK) {
        stored = -1;
    }
    curl_easy_cleanup(curl);
    sqlite3_finalize(insert);
    sqlite3_close(db);
    return stored;
}

} // namespace

Measurement measureSync()
{
    Measurement m;
    m.unit = QStringLiteral("s");
    BenchWorld world;
    if (!world.failure().isEmpty()) {
        m.missing = world.failure();
        return m;
    }
    MemoryPeer peer(platform::Deployment::shared().value(QStringLiteral("cloud.storageAppId")).toStdString());
    if (const std::string failed = peer.start(); !failed.empty()) {
        m.missing = QString::fromStdString(failed);
        return m;
    }
    BenchService local(world.file(QStringLiteral("service")), "uid-bench", &peer);
    if (!local.failure().isEmpty()) {
        m.missing = local.failure();
        return m;
    }
    peer.holdPhotoList(CloudPhotos);

    QElapsedTimer elapsed;
    const double busyBefore = peer.busySeconds();
    elapsed.start();
    const long long bareRows =
        bareMirror(peer.baseUrl(), local.token(), world.file(QStringLiteral("bare.db")).toStdString());
    m.baseline = elapsed.nsecsElapsed() / 1e9;
    m.note = peer.shareNote(busyBefore, m.baseline);
    if (bareRows != CloudPhotos) {
        m.missing = QStringLiteral("the bare mirror stored %1 of %2 photos").arg(bareRows).arg(CloudPhotos);
        return m;
    }

    auto& manage = ImageFileDiffManage::sharedImageFileDiffManage();
    std::mutex endMutex;
    std::optional<DiffModelPointer> end;
    const auto ended = [&] {
        std::lock_guard lock(endMutex);
        return end.has_value();
    };
    auto onEnd = platform::NotificationCenter::defaultCenter().addObserver(kZQImageFileDiffCompleteNotification,
                                                                           [&](const platform::Notification& n) {
                                                                               std::lock_guard lock(endMutex);
                                                                               end = n.object.value<DiffModelPointer>();
                                                                           });
    elapsed.restart();
    manage.getImageFileDiff();
    const bool finished = runUntil(ended, SyncLimitSeconds);
    manage.waitForDiffQueue();
    m.subject = elapsed.nsecsElapsed() / 1e9;
    const quint64 rows = ImageFileDiffDao::getAllImageFileModelCount();
    std::lock_guard lock(endMutex);
    const bool succeeded = finished && *end && (*end)->success;
    if (!succeeded || rows != CloudPhotos) {
        m.missing = QStringLiteral("the app's mirror ended %1 with %2 of %3 photos")
                        .arg(succeeded ? QStringLiteral("well") : QStringLiteral("badly"))
                        .arg(rows)
                        .arg(CloudPhotos);
    }
    if (const QString asked = peer.unservedNote(); !asked.isEmpty()) {
        m.missing = asked;
    }
    return m;
}

} // namespace bench
