#pragma once
/// A small memory file system over a folder while it lives, needing no root: it is mounted in a user and mount
/// namespace of its own that a waiting process holds. A program started with entry() sees it at the folder, and
/// this process reaches it through the holder's root (view()). Where the machine allows no user namespace, there is
/// no disk and failure() says why.

#include <QProcess>
#include <QString>

#include <functional>
#include <optional>

namespace testsupport {

/// Writes `text` to a file with system calls only, as a child between fork and exec may.
bool writeBeforeExec(const char* path, const char* text);

class SmallDisk {
public:
    /// `megabytes` of room; with `files`, at most that many files and folders.
    SmallDisk(const QString& folder, int megabytes, std::optional<int> files = std::nullopt);
    ~SmallDisk();
    SmallDisk(const SmallDisk&) = delete;
    SmallDisk& operator=(const SmallDisk&) = delete;

    /// Why there is no disk; empty when there is one.
    const QString& failure() const { return failure_; }
    /// The folder as this process reads and writes it.
    QString view() const;
    /// What a child process runs before its program to see the disk at the folder.
    std::function<void()> entry() const;

    /// Fills what room is left but `room` bytes with one file; true once no more than that is left.
    bool fill(qint64 room = 0);
    /// Takes the last of the files the disk may hold with empty ones; true once no more can be made.
    bool fillFiles();
    /// Gives back what fill() and fillFiles() took.
    void empty();

private:
    /// The bytes that may still be written to the disk, or -1 when it cannot be asked.
    qint64 roomLeft() const;
    /// True when the holder sees another file system at the folder than this process does.
    bool isOtherFileSystem() const;

    QString folder_;
    QProcess holder_;
    QString failure_;
};

} // namespace testsupport
