#pragma once
/// The player SDK's folder and file format: files named by the MD5 of their logical names, holding the Base64 text
/// of JSON with sorted keys.

#include <QString>
#include <QVariant>

#include <mutex>

namespace player {

class ZavuvezudodaFileManager {
public:
    static constexpr const char* FolderName = "com.korvo.zavuvezudoda";

    ZavuvezudodaFileManager();

    static ZavuvezudodaFileManager& sharedInstance();

    /// The app's Documents folder; a deployment sets it to the sandbox's.
    static void setDocumentDir(const QString& path);
    QString documentDir() const;
    QString zavuvezudodaDir() const;
    void initZavuvezudodaDir() const;

    QString getUserActionStatisticsFirstFilePath() const;
    QString getUserActionStatisticsSecondFilePath() const;
    QString getUSSwitchInfoFilePath() const;
    QString getUidFilePath() const;
    /// The statistics endpoint on the transcoding service.
    QString getUSLogServerUrl() const;
    static void setTranscodingServiceUrl(const QString& url);

    /// The stored object, or an invalid value when the file is missing or unreadable.
    QVariant readFileAndGenerateObject(const QString& path) const;
    /// Writes the object (nothing for an invalid one), replacing the file atomically.
    bool generateJson(const QVariant& object, const QString& path) const;

    static QString md5(const QString& text);
    static QString encodeURL(const QString& text);

    /// One lock for the SDK's files, held by whoever reads, changes and writes one of them.
    std::recursive_mutex& filesLock() { return filesLock_; }

private:
    QString pathFor(const char* logicalName) const;
    std::recursive_mutex filesLock_;
    /// The sandbox's Documents folder, looked up once: the paths are asked for under the files lock, and the
    /// sandbox lives in the registry, whose lock is held while it makes the statistics manager, which takes the
    /// files lock.
    QString sandboxDocuments_;
};

} // namespace player
