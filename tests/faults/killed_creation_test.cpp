// A creation killed with SIGKILL at each of its upload and create requests in turn, then started again: the task
// is never lost, the photos in the cloud are the album's bytes, the databases are sound and one video results.
#include "core/data/sqlite_database.h"
#include "devservice/cloud/cloud.h"
#include "devservice/cloud/cloud_state.h"
#include "journeys/creation_steps.h"
#include "support/service_fixture.h"

#include <QBuffer>
#include <QColor>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QImage>
#include <QProcess>
#include <QThread>

#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <mutex>
#include <set>
#include <string>
#include <vector>

namespace {

using devservice::JournalEntry;

constexpr int RunLimitMs = 150000;

/// The requests that carry a creation to the service: the photos' blocks and files, then the video.
bool isCreationRequest(const JournalEntry& entry)
{
    static const std::set<std::string> paths = {"/api/precreate", "/rest/2.0/qbs/file", "/api/create",
                                                "/reelix/create"};
    return paths.count(entry.path) != 0;
}

std::string describe(const JournalEntry& entry)
{
    const auto method = entry.query.find("method=");
    return entry.path + (method == std::string::npos ? "" : " " + entry.query.substr(method, 13));
}

/// What the service does with the request at which the app dies.
enum class Outcome {
    Lost,       // it never arrives: the service does nothing
    Unanswered, // the service does the work; its reply reaches nobody
};

/// A photo of one colour, padded after its end to `size` bytes with a pattern of `seed`, so that no two runs share
/// a block.
QByteArray photoBytes(QColor colour, int seed, qint64 size)
{
    QImage image(64, 48, QImage::Format_RGB32);
    image.fill(colour);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "JPEG", 90);
    bytes.append(QByteArray::number(seed).rightJustified(8, '0'));
    for (qint64 i = bytes.size(); i < size; ++i) {
        bytes.append(char((i * 7 + seed) % 251));
    }
    return bytes;
}

bool dead(qint64 pid)
{
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!stat.open(QIODevice::ReadOnly)) {
        return true;
    }
    const QByteArray line = stat.readAll();
    const int end = line.lastIndexOf(')');
    return end < 0 || line.mid(end + 2, 1) == "Z";
}

/// Ends the app with SIGKILL when the service sees its creation request number `at` (from 0), and makes sure it is
/// dead before the service goes on with that request.
class Killer {
public:
    Killer(testsupport::ServiceFixture& service, int at, Outcome outcome)
        : service_(service), at_(at), outcome_(outcome)
    {
        service.journal().setListener([this](const JournalEntry& entry) { seen(entry); });
    }
    ~Killer() { service_.journal().setListener({}); }

    void aim(qint64 pid)
    {
        std::lock_guard lock(mutex_);
        pid_ = pid;
    }
    /// The request at which it killed; empty while it has not.
    std::string killedAt() const
    {
        std::lock_guard lock(mutex_);
        return killedAt_;
    }
    int requests() const
    {
        std::lock_guard lock(mutex_);
        return count_;
    }

private:
    void seen(const JournalEntry& entry)
    {
        if (!isCreationRequest(entry)) {
            return;
        }
        std::lock_guard lock(mutex_);
        if (count_++ != at_ || pid_ == 0) {
            return;
        }
        ::kill(pid_t(pid_), SIGKILL);
        for (int waited = 0; waited < 5000 && !dead(pid_); ++waited) {
            QThread::msleep(1);
        }
        if (outcome_ == Outcome::Lost) {
            service_.faults().add({.path = entry.path, .status = 503});
        }
        killedAt_ = describe(entry);
        pid_ = 0;
    }

    testsupport::ServiceFixture& service_;
    const int at_;
    const Outcome outcome_;
    mutable std::mutex mutex_;
    qint64 pid_ = 0;
    int count_ = 0;
    std::string killedAt_;
};

class KilledCreation : public ::testing::Test {
protected:
    KilledCreation() { cloud()->waitForSeed(); }
    ~KilledCreation() override { cloud()->waitForRenders(); }

    std::shared_ptr<devservice::cloud::Cloud> cloud() { return devservice::cloud::cloudOf(service.service()); }

    /// One user's creation: a data folder and an album of three photos, one of them two blocks long.
    struct Round {
        explicit Round(int number) : name(QStringLiteral("killed%1").arg(number))
        {
            const QColor colours[] = {Qt::red, Qt::green, Qt::blue};
            for (int i = 0; i < 3; ++i) {
                photos.push_back(photoBytes(colours[i], number, i == 1 ? 5 * 1024 * 1024 : 0));
                QFile file(album.path() + QStringLiteral("/photo%1.jpg").arg(i));
                EXPECT_TRUE(file.open(QIODevice::WriteOnly) && file.write(photos.back()) == photos.back().size());
            }
        }
        QString name;
        testsupport::TemporaryFolder data;
        testsupport::TemporaryFolder album;
        std::vector<QByteArray> photos;
    };

    /// Starts the runner; with `create`, it logs in and produces the album.
    void start(QProcess& runner, const Round& round, bool create)
    {
        QStringList arguments{QStringLiteral("--service"), service.baseUrl(),          QStringLiteral("--data"),
                              round.data.path(),           QStringLiteral("--photos"), round.album.path()};
        if (create) {
            arguments << QStringLiteral("--create") << round.name;
        }
        runner.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        runner.start(QStringLiteral(REELIX_CREATION_RUNNER), arguments);
        ASSERT_TRUE(runner.waitForStarted());
    }

    /// Runs the runner to its end; true when it finished the task (status 0).
    bool runToEnd(const Round& round, bool create)
    {
        QProcess runner;
        start(runner, round, create);
        return runner.waitForFinished(RunLimitMs) && runner.exitStatus() == QProcess::NormalExit &&
               runner.exitCode() == 0;
    }

    std::int64_t userOf(const Round& round)
    {
        const auto rows = cloud()->run("SELECT uk FROM cloud_users WHERE uname = ?", {round.name.toStdString()});
        return rows.empty() ? 0 : devservice::cloud::integer(rows[0][0]);
    }

    /// The videos the service made for the round's user, each with its photos' ids.
    std::vector<std::vector<std::int64_t>> videosOf(const Round& round)
    {
        std::vector<std::vector<std::int64_t>> videos;
        for (const auto& row : cloud()->run("SELECT img_ids FROM cloud_videos WHERE uk = ?", {userOf(round)})) {
            std::vector<std::int64_t> ids;
            for (const auto& id : devservice::cloud::parseJsonText(devservice::cloud::text(row[0]))) {
                ids.push_back(id.is_string() ? std::stoll(id.get<std::string>()) : id.get<std::int64_t>());
            }
            videos.push_back(ids);
        }
        return videos;
    }

    /// Every photo file the round's user has in the cloud holds one of the album's photos, byte for byte.
    ::testing::AssertionResult cloudPhotosAreTheAlbums(const Round& round)
    {
        const auto rows = cloud()->run("SELECT fs_id FROM cloud_files WHERE uk = ? AND deleted = 0", {userOf(round)});
        std::set<QByteArray> found;
        for (const auto& row : rows) {
            const auto file = cloud()->fileById(devservice::cloud::integer(row[0]));
            const auto bytes = file ? cloud()->fileBytes(*file) : std::nullopt;
            const QByteArray kept = bytes ? QByteArray::fromStdString(*bytes) : QByteArray();
            if (std::find(round.photos.begin(), round.photos.end(), kept) == round.photos.end()) {
                return ::testing::AssertionFailure() << "file " << devservice::cloud::integer(row[0])
                                                     << " is no photo of the album (" << kept.size() << " bytes)";
            }
            found.insert(kept);
        }
        if (found.size() != round.photos.size()) {
            return ::testing::AssertionFailure() << found.size() << " of " << round.photos.size() << " photos arrived";
        }
        return ::testing::AssertionSuccess();
    }

    /// The app's databases pass SQLite's integrity check, and they hold the one task, made by the service.
    static ::testing::AssertionResult databasesAreSoundWithOneMadeTask(const Round& round)
    {
        int databases = 0;
        int tasks = 0;
        QDirIterator files(round.data.path(), QDir::Files, QDirIterator::Subdirectories);
        while (files.hasNext()) {
            const QString path = files.next();
            QFile file(path);
            if (!file.open(QIODevice::ReadOnly) || file.read(16) != QByteArray("SQLite format 3\0", 16)) {
                continue;
            }
            ++databases;
            if (auto whole = journeys::databaseIsWhole(path); !whole) {
                return whole;
            }
            auto database = sql::Database::open(path);
            database->query(QStringLiteral("SELECT video_status FROM videocreationlist"), {}, [&](const sql::Row& row) {
                const int status = row.firstValue().toInt();
                tasks += status == 5 || status == 6 ? 1 : 1000; // producing or produced; anything else is wrong
                return true;
            });
        }
        if (databases == 0 || tasks != 1) {
            return ::testing::AssertionFailure() << databases << " databases, task count " << tasks;
        }
        return ::testing::AssertionSuccess();
    }

    /// The requests the service has seen since the journal held `count`, with what it answered to those of the
    /// creation, for a failure's message.
    std::string requestsSince(std::size_t count)
    {
        std::string listed;
        const auto entries = service.journal().entries();
        for (std::size_t i = count; i < entries.size(); ++i) {
            listed +=
                (listed.empty() ? "\n  " : ",\n  ") + describe(entries[i]) + " -> " + std::to_string(entries[i].status);
            if (isCreationRequest(entries[i])) {
                listed += " " + entries[i].reply.substr(0, 200);
            }
        }
        return listed;
    }

    testsupport::ServiceFixture service;
};

TEST_F(KilledCreation, KilledAtEachRequestAndStartedAgainItFinishesWithTheSamePhotosAndOneVideo)
{
    // Undisturbed first, to learn how many requests a creation takes.
    int requests = 0;
    {
        Round round(0);
        Killer counter(service, -1, Outcome::Lost);
        ASSERT_TRUE(runToEnd(round, true));
        requests = counter.requests();
        ASSERT_EQ(videosOf(round).size(), 1u);
        ASSERT_TRUE(cloudPhotosAreTheAlbums(round));
        ASSERT_TRUE(databasesAreSoundWithOneMadeTask(round));
    }
    ASSERT_GE(requests, 10); // three photos (precreate, blocks, file) and the video

    int number = 1;
    for (const Outcome outcome : {Outcome::Lost, Outcome::Unanswered}) {
        for (int at = 0; at < requests; ++at) {
            Round round(number++);
            std::string killedAt;
            {
                Killer killer(service, at, outcome);
                QProcess runner;
                start(runner, round, true);
                killer.aim(runner.processId());
                ASSERT_TRUE(runner.waitForFinished(RunLimitMs));
                killedAt = killer.killedAt();
                ASSERT_FALSE(killedAt.empty()) << "request " << at << " never came";
                EXPECT_EQ(runner.exitStatus(), QProcess::CrashExit);
            }
            const std::string where = std::string(outcome == Outcome::Lost ? "lost " : "unanswered ") + killedAt;
            SCOPED_TRACE("killed at request " + std::to_string(at) + ": " + where);
            service.faults().clear();
            const std::size_t before = service.journal().entries().size();
            ASSERT_TRUE(runToEnd(round, false))
                << "the task did not finish after the restart; it asked for " << requestsSince(before);
            EXPECT_TRUE(cloudPhotosAreTheAlbums(round));
            EXPECT_TRUE(databasesAreSoundWithOneMadeTask(round));
            const auto videos = videosOf(round);
            if (outcome == Outcome::Unanswered && killedAt == "/reelix/create") {
                // The service made the video, and the app never heard of it: the protocol has no way to tell the
                // second create request from a new video.
                EXPECT_LE(videos.size(), 2u);
                std::printf("killed before the create reply was stored: %zu videos\n", videos.size());
            } else {
                EXPECT_EQ(videos.size(), 1u) << "after the restart it asked for " << requestsSince(before);
            }
        }
    }
}

} // namespace
