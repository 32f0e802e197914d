// Sync: mirroring a cloud library of 100,000 photos through the app's cursor diff, against asking the same pages
// with bare libcurl, parsing them with a JSON library and inserting every field the app keeps into the app's own
// photo table, in a file kept as the app keeps its own and committed in the app's batches. Both ask a peer that
// holds the pages in memory, so that each answer is a lookup and a write. The line also gives the time the bare
// side spends in its commits, which wait for the disk as the app's do.
#include "bench_service.h"
#include "bench_world.h"
#include "figures.h"
#include "memory_peer.h"

#include "core/data/db_handler.h"
#include "core/data/image_file_diff_dao.h"
#include "core/data/sqlite_database.h"
#include "core/service/zq_settings.h"
#include "core/transfer/image_file_diff_manage.h"

#include "platform/runtime/notification_center.h"
#include "platform/storage/deployment.h"

#include <curl/curl.h>
#include <nlohmann/json.hpp>
#include <sqlite3.h>

#include <QElapsedTimer>

#include <cstdlib>
#include <mutex>
#include <optional>
#include <variant>

namespace bench {

namespace {

constexpr int CloudPhotos = 100'000;
constexpr double SyncLimitSeconds = 600;
/// Rounds of each side: a single pair of runs on a busy machine says as much of the load's ups and downs as of the
/// sync.
constexpr int SyncRounds = 7;

std::size_t collect(char* data, std::size_t size, std::size_t count, void* sink)
{
    static_cast<std::string*>(sink)->append(data, size * count);
    return size * count;
}

/// Rows committed together: the app's sync writes its photos in batches of this size.
constexpr long long RowsPerCommit = 2000;

const char* const InsertPhoto =
    "insert or replace into image_filelist (fid, file_category, deleted, year, month, day, country, province, "
    "district, street, district_addr, full_addr, latitude, longitude, date_taken, ctime, mtime, resolution, "
    "orientation, server_full_path, server_path, file_size, file_md5, year_month, year_month_day) values "
    "(?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?)";

std::optional<std::string> textField(const nlohmann::json& entry, const char* key)
{
    const auto found = entry.find(key);
    if (found == entry.end() || !found->is_string()) {
        return std::nullopt;
    }
    return found->get<std::string>();
}

void bindText(sqlite3_stmt* insert, int index, const std::optional<std::string>& value)
{
    if (value) {
        sqlite3_bind_text(insert, index, value->c_str(), static_cast<int>(value->size()), SQLITE_TRANSIENT);
    } else {
        sqlite3_bind_null(insert, index);
    }
}

/// A time the peer sends as text, in seconds; NULL when it is missing.
void bindTextTime(sqlite3_stmt* insert, int index, const nlohmann::json& entry, const char* key)
{
    if (const auto text = textField(entry, key)) {
        sqlite3_bind_double(insert, index, std::strtod(text->c_str(), nullptr));
    } else {
        sqlite3_bind_null(insert, index);
    }
}

/// The place names and the joined ones the app derives from them.
void bindPlace(sqlite3_stmt* insert, const nlohmann::json& entry)
{
    const std::optional<std::string> country = textField(entry, "country");
    const bool other = country == "other"; // the app drops the names of an unknown place
    const auto name = [&](const char* key) { return other ? std::nullopt : textField(entry, key); };
    const std::optional<std::string> province = name("province");
    const std::optional<std::string> district = name("district");
    const std::optional<std::string> street = name("street");
    bindText(insert, 7, other ? std::nullopt : country);
    bindText(insert, 8, province);
    bindText(insert, 9, district);
    bindText(insert, 10, street);
    std::optional<std::string> districtAddress;
    std::optional<std::string> fullAddress;
    if (district) {
        districtAddress = province.value_or("") + *district;
        fullAddress = *districtAddress + street.value_or("");
    }
    bindText(insert, 11, districtAddress);
    bindText(insert, 12, fullAddress);
}

/// Stores one photo with every field the app keeps of it.
bool insertPhoto(sqlite3_stmt* insert, const nlohmann::json& entry)
{
    const int year = entry.value("year", 0);
    const int month = entry.value("month", 0);
    const int day = entry.value("day", 0);
    const std::optional<std::string> path = textField(entry, "path");
    std::optional<std::string> folder;
    if (path && path->find('/') != std::string::npos) {
        const std::size_t first = path->find('/');
        folder = path->substr(first, path->rfind('/') - first + 1);
    }
    sqlite3_bind_int64(insert, 1, entry.value("fs_id", std::int64_t{0}));
    sqlite3_bind_int(insert, 2, entry.value("category", 0));
    sqlite3_bind_int(insert, 3, entry.value("_isdelete", 0) != 0);
    sqlite3_bind_int(insert, 4, year);
    sqlite3_bind_int(insert, 5, month);
    sqlite3_bind_int(insert, 6, day);
    bindPlace(insert, entry);
    sqlite3_bind_double(insert, 13, entry.value("latitude", 0.0));
    sqlite3_bind_double(insert, 14, entry.value("longitude", 0.0));
    if (const auto taken = entry.find("dateTaken"); taken != entry.end() && taken->is_number()) {
        sqlite3_bind_double(insert, 15, taken->get<double>());
    } else {
        sqlite3_bind_null(insert, 15);
    }
    bindTextTime(insert, 16, entry, "server_ctime");
    bindTextTime(insert, 17, entry, "server_mtime");
    bindText(insert, 18, textField(entry, "resolution"));
    bindText(insert, 19, textField(entry, "orientation"));
    bindText(insert, 20, path);
    bindText(insert, 21, folder);
    sqlite3_bind_int64(insert, 22, entry.value("size", std::int64_t{0}));
    bindText(insert, 23, textField(entry, "md5"));
    sqlite3_bind_int(insert, 24, year * 100 + month);
    sqlite3_bind_int(insert, 25, (year * 100 + month) * 100 + day);
    const bool stored = sqlite3_step(insert) == SQLITE_DONE;
    sqlite3_reset(insert);
    return stored;
}

/// Runs the statements that end a batch and counts how long they take: mostly the wait for the disk.
class Commits {
public:
    bool run(sqlite3* db, const char* statements)
    {
        QElapsedTimer elapsed;
        elapsed.start();
        const bool done = sqlite3_exec(db, statements, nullptr, nullptr, nullptr) == SQLITE_OK;
        seconds_ += elapsed.nsecsElapsed() / 1e9;
        return done;
    }
    double seconds() const { return seconds_; }

private:
    double seconds_ = 0;
};

/// Stores a page, committing whenever another batch of rows is complete, as the app does.
bool insertPage(sqlite3* db, sqlite3_stmt* insert, const nlohmann::json& list, long long& stored, Commits& commits)
{
    for (const auto& entry : list) {
        if (!insertPhoto(insert, entry)) {
            return false;
        }
        if (++stored % RowsPerCommit == 0 && !commits.run(db, "COMMIT; BEGIN")) {
            return false;
        }
    }
    return true;
}

/// The app's photo table, made by the app's own statements with the same indexes, in a file kept as the app keeps
/// its own: write-ahead log, and each commit of the sync's rows waiting for the disk.
sqlite3* openMirror(const std::string& database)
{
    sqlite3* db = nullptr;
    const std::string table = ImageFileDiffDao::sqlOfCreateTable().toStdString();
    bool ready =
        sqlite3_open(database.c_str(), &db) == SQLITE_OK &&
        sqlite3_exec(db, "PRAGMA journal_mode=WAL; PRAGMA synchronous=FULL", nullptr, nullptr, nullptr) == SQLITE_OK &&
        sqlite3_exec(db, table.c_str(), nullptr, nullptr, nullptr) == SQLITE_OK;
    for (const QString& index : ImageFileDiffDao::sqlOfCreateIndexes()) {
        ready = ready && sqlite3_exec(db, index.toStdString().c_str(), nullptr, nullptr, nullptr) == SQLITE_OK;
    }
    if (!ready) {
        sqlite3_close(db);
        return nullptr;
    }
    return db;
}

/// The bare side's file, statement and HTTP handle, opened once and kept warm across its rounds, as the app keeps
/// its database and its connection.
class BareMirror {
public:
    BareMirror(const std::string& database, const std::string& baseUrl, const std::string& token)
        : db_(openMirror(database)), curl_(curl_easy_init()), url_(baseUrl + "/api/image/diff"),
          cookie_("DOVEZ=" + token)
    {
        if (db_) {
            sqlite3_prepare_v2(db_, InsertPhoto, -1, &insert_, nullptr);
        }
    }
    ~BareMirror()
    {
        curl_easy_cleanup(curl_);
        sqlite3_finalize(insert_);
        sqlite3_close(db_);
    }
    BareMirror(const BareMirror&) = delete;
    BareMirror& operator=(const BareMirror&) = delete;

    /// Empties the table, so that a round stores the whole list again.
    bool empty()
    {
        return ready() && sqlite3_exec(db_, "DELETE FROM image_filelist", nullptr, nullptr, nullptr) == SQLITE_OK;
    }

    /// Pages through the list from the start; the number of rows stored, or -1 when a page failed. `commits`
    /// counts the time its commits take.
    long long mirror(Commits& commits)
    {
        if (!ready()) {
            return -1;
        }
        std::string cursor;
        long long stored = 0;
        bool more = true;
        sqlite3_exec(db_, "BEGIN", nullptr, nullptr, nullptr);
        while (more) {
            std::string body;
            const std::string form = "cursor=" + cursor;
            curl_easy_setopt(curl_, CURLOPT_URL, url_.c_str());
            curl_easy_setopt(curl_, CURLOPT_COOKIE, cookie_.c_str());
            curl_easy_setopt(curl_, CURLOPT_POSTFIELDS, form.c_str());
            curl_easy_setopt(curl_, CURLOPT_WRITEFUNCTION, collect);
            curl_easy_setopt(curl_, CURLOPT_WRITEDATA, &body);
            if (curl_easy_perform(curl_) != CURLE_OK) {
                stored = -1;
                break;
            }
            const nlohmann::json reply = nlohmann::json::parse(body, nullptr, false);
            if (!reply.is_object() || reply.value("errno", -1) != 0 || !reply.contains("list") ||
                !insertPage(db_, insert_, reply["list"], stored, commits)) {
                stored = -1;
                break;
            }
            cursor = reply.value("cursor", std::string());
            more = reply.value("has_more", 0) != 0;
        }
        if (!commits.run(db_, stored >= 0 ? "COMMIT" : "ROLLBACK")) {
            stored = -1;
        }
        return stored;
    }

private:
    bool ready() const { return db_ && insert_ && curl_; }

    sqlite3* db_;
    sqlite3_stmt* insert_ = nullptr;
    CURL* curl_;
    std::string url_;
    std::string cookie_;
};

/// Forgets the app's mirror as the bare one is forgotten: its rows, its cursor and that a run reached the end.
bool emptyAppMirror()
{
    bool emptied = false;
    DBHandler::run([&] {
        sql::Database* db = DBHandler::getDB();
        emptied = db && db->execute(QStringLiteral("DELETE FROM image_filelist"));
    });
    ZQSettings::setImageDiffCursor(std::nullopt);
    ZQSettings::setImageDiffComplete(false);
    return emptied && ImageFileDiffDao::getAllImageFileModelCount() == 0 && !ZQSettings::imageDiffCursor() &&
           !ZQSettings::imageDiffComplete();
}

/// One run of the app's sync from the start of the list: its seconds, or what went wrong.
std::variant<double, QString> appMirror()
{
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
    QElapsedTimer elapsed;
    elapsed.start();
    manage.getImageFileDiff();
    const bool finished = runUntil(ended, SyncLimitSeconds);
    manage.waitForDiffQueue();
    const double seconds = elapsed.nsecsElapsed() / 1e9;
    const quint64 rows = ImageFileDiffDao::getAllImageFileModelCount();
    std::lock_guard lock(endMutex);
    const bool succeeded = finished && *end && (*end)->success;
    if (!succeeded || rows != CloudPhotos) {
        return QStringLiteral("the app's mirror ended %1 with %2 of %3 photos")
            .arg(succeeded ? QStringLiteral("well") : QStringLiteral("badly"))
            .arg(rows)
            .arg(CloudPhotos);
    }
    return seconds;
}

} // namespace

/// The bare mirror and the app's sync take turns, each first in every other round, so that both see the same
/// machine; each side's figure is the median of its rounds. Every round starts from an empty table in a file that
/// has held the whole list as often as the other side's.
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
    // What the peer answers is ready before it listens: its threads read it without a lock.
    peer.holdPhotoList(CloudPhotos);
    if (const std::string failed = peer.start(); !failed.empty()) {
        m.missing = QString::fromStdString(failed);
        return m;
    }
    BenchService local(world.file(QStringLiteral("service")), "uid-bench", &peer);
    if (!local.failure().isEmpty()) {
        m.missing = local.failure();
        return m;
    }
    BareMirror bareMirror(world.file(QStringLiteral("bare.db")).toStdString(), peer.baseUrl(), local.token());

    Commits bareCommits;
    int bareRounds = 0;
    const Round bareRound = [&]() -> std::variant<double, QString> {
        if (!bareMirror.empty()) {
            return QStringLiteral("the bare mirror could not be opened or emptied");
        }
        QElapsedTimer elapsed;
        elapsed.start();
        const long long rows = bareMirror.mirror(bareCommits);
        ++bareRounds;
        const double seconds = elapsed.nsecsElapsed() / 1e9;
        if (rows != CloudPhotos) {
            return QStringLiteral("the bare mirror stored %1 of %2 photos").arg(rows).arg(CloudPhotos);
        }
        return seconds;
    };
    const Round appRound = [&]() -> std::variant<double, QString> {
        if (!emptyAppMirror()) {
            return QStringLiteral("the app's mirror could not be emptied");
        }
        return appMirror();
    };

    m = alternateRounds(peer, SyncRounds, appRound, bareRound);
    if (bareRounds > 0) {
        m.note += QStringLiteral("; the bare side's commits, waiting for the disk, %1 s of a round")
                      .arg(bareCommits.seconds() / bareRounds, 0, 'g', 3);
    }
    return m;
}

} // namespace bench
