#pragma once
/// File kinds by extension, size texts, the open-in probe, and the order of cloud file lists; and the mark that
/// keeps a file out of the device backup.

#include "core/util/date_formatter.h"
#include "core/util/string_helper.h"

#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QString>
#include <QUrl>

#include <algorithm>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

/// File category codes as stored and sent.
namespace FileCategory {
inline constexpr int Video = 1;
inline constexpr int Audio = 2;
inline constexpr int Image = 3;
inline constexpr int Document = 4;
inline constexpr int Application = 5;
inline constexpr int Other = 6;
} // namespace FileCategory

/// Sort types of cloud file lists.
namespace FileSortType {
inline constexpr int ByName = 1;
inline constexpr int ByTime = 2;
inline constexpr int BySize = 3;
} // namespace FileSortType

class FileHelper {
public:
    static int getFileCategoryWithExt(const QString& ext);
    static QString fileCategoryDescription(int category);
    /// Whether the device shows such a file itself.
    static bool checkSupportWithCategory(int category, const QString& ext);
    static bool canLoadThumbImageWithCategory(int category);
    static bool isSupportedZipFile(const QString& ext);
    static bool isSupportedDocFile(const QString& ext);
    static bool isPDFDocument(const QString& path);
    static QString getFileSizeString(std::uint64_t bytes);
    static QString getFileIntSizeString(std::uint64_t bytes);

    /// Whether another app offers to open the file: a pad answers yes at once, a phone when the desktop has
    /// a program that opens files. There is no menu to present on the desktop.
    static bool canOpenDocumentWithURL(const QUrl& url);
    /// Probes with an empty "Test_<name>" in Documents, removed afterwards. Only the name's last component is
    /// used, and an existing file of that name is left alone and not probed.
    static bool canOpenDocumentWithName(const QString& name);

    static QString customAlbum();

    /// The user's list sort type; the settings store supplies it, by name until it does.
    static void setSortTypeProvider(std::function<int()> provider);
    static int sortType();

    /// -1, 0 or 1: the apps folder first, then the from-path folder, folders before files, then by the type.
    /// Works on any cloud file record with the accessors of the cloud file model.
    template <class Record> static int compareCacheFile(const Record& a, const Record& b, int type);
    /// A new cloud record from a file-metadata reply. Its folder is the path from the first "/" through the
    /// last "/", kept only when the path holds one.
    template <class Record, class Reply>
    static std::shared_ptr<Record> cacheFileMetaWithRequestFileMeta(const Reply& meta);
    template <class Record> static bool isSupportedZipFileModel(const Record& record)
    {
        return isSupportedZipFile(QFileInfo(record.fileName()).suffix());
    }
    /// Removes the record's unpacked archive folder, when there is one.
    template <class Record> static void deleteZipCacheFolder(const Record& record)
    {
        if (const auto folder = record.localZipRootFolderPath(); folder && QFileInfo(*folder).isDir()) {
            QDir(*folder).removeRecursively();
        }
    }
    template <class Record>
    static std::vector<std::shared_ptr<Record>>& sortCacheFileList(std::vector<std::shared_ptr<Record>>& list)
    {
        return sortBy(list, sortType());
    }
    template <class Record>
    static std::vector<std::shared_ptr<Record>>& sortCacheFileListByFileName(std::vector<std::shared_ptr<Record>>& list)
    {
        return sortBy(list, FileSortType::ByName);
    }
    /// A new list, oldest first.
    template <class Record>
    static std::vector<std::shared_ptr<Record>> sortCacheFileListByCreateTime(std::vector<std::shared_ptr<Record>> list)
    {
        std::stable_sort(list.begin(), list.end(),
                         [](const auto& a, const auto& b) { return timeOf(a->createTime) < timeOf(b->createTime); });
        return list;
    }
    /// Where a record goes in a sorted list: after every element that does not order after it.
    template <class Record>
    static int findInserPosFileList(const std::vector<std::shared_ptr<Record>>& list, const Record& record);

private:
    template <class Time> static double timeOf(const std::optional<Time>& time)
    {
        return time ? std::chrono::duration<double>(time->time_since_epoch()).count() : 0.0;
    }
    template <class Record>
    static std::vector<std::shared_ptr<Record>>& sortBy(std::vector<std::shared_ptr<Record>>& list, int type)
    {
        std::stable_sort(list.begin(), list.end(),
                         [type](const auto& a, const auto& b) { return compareCacheFile(*a, *b, type) < 0; });
        return list;
    }
};

template <class Record, class Reply>
std::shared_ptr<Record> FileHelper::cacheFileMetaWithRequestFileMeta(const Reply& meta)
{
    const auto dateOf = [](const QDateTime& time) {
        return Date(std::chrono::duration<double>(static_cast<double>(time.toMSecsSinceEpoch()) / 1000.0));
    };
    auto record = std::make_shared<Record>();
    record->fid = meta.fid();
    record->setFileName(meta.server_filename().value_or(QString()));
    const QString path = meta.path().value_or(QString());
    record->serverFullPath = path;
    record->setBlockListMd5(meta.block_list_md5());
    record->fileSize = meta.size();
    record->filePropety = meta.property();
    record->fileCategory = meta.category();
    record->isDirectory = meta.isdir();
    record->createTime = dateOf(meta.server_ctime());
    record->modifyTime = dateOf(meta.server_mtime());
    record->empty = meta.empty();
    if (const auto first = path.indexOf('/'); first >= 0) {
        record->serverPath = path.mid(first, path.lastIndexOf('/') - first + 1);
    }
    return record;
}

template <class Record> int FileHelper::compareCacheFile(const Record& a, const Record& b, int type)
{
    // Both the apps folder (or both the backup folder) are equal, so that the order is a strict weak one.
    if (a.isAppsPath() != b.isAppsPath()) {
        return a.isAppsPath() ? -1 : 1;
    }
    if (!a.isAppsPath() && a.isFromPath() != b.isFromPath()) {
        return a.isFromPath() ? -1 : 1;
    }
    if (a.isAppsPath() || a.isFromPath()) {
        return 0;
    }
    if (a.isDirectory != b.isDirectory) {
        return a.isDirectory ? -1 : 1;
    }
    if (type == FileSortType::ByTime) {
        const double first = timeOf(a.modifyTime ? a.modifyTime : a.createTime);
        const double second = timeOf(b.modifyTime ? b.modifyTime : b.createTime);
        return first == second ? 0 : (first > second ? -1 : 1); // newest first
    }
    if (type == FileSortType::BySize && !a.isDirectory) {
        return a.fileSize == b.fileSize ? 0 : (a.fileSize < b.fileSize ? 1 : -1);
    }
    return StringHelper::compareUsingPinyin(a.fileName(), b.fileName());
}

template <class Record>
int FileHelper::findInserPosFileList(const std::vector<std::shared_ptr<Record>>& list, const Record& record)
{
    const int type = sortType();
    int low = 0;
    int high = static_cast<int>(list.size()) - 1;
    while (low <= high) {
        const int middle = (low + high) / 2;
        if (compareCacheFile(record, *list[static_cast<size_t>(middle)], type) == -1) {
            high = middle - 1;
        } else {
            low = middle + 1;
        }
    }
    return low;
}

class ICloudPatch {
public:
    static constexpr const char* BackupAttribute = "user.com.apple.MobileBackup";
    /// Marks the item so that the device backup leaves it out; false when nothing is there or it cannot be marked.
    static bool addSkipBackupAttributeToItemAtURL(const QUrl& url);
};
