#pragma once
/// A small memory file system mounted on a test's folder, so that writes into it fail with "no space left" once it
/// is full, as they do on a full phone. Mounting needs the right to mount; without it the folder stays as it is.

#include <QString>

namespace testsupport {

class SmallFileSystem {
public:
    SmallFileSystem(const QString& folder, qint64 bytes);
    ~SmallFileSystem();
    SmallFileSystem(const SmallFileSystem&) = delete;
    SmallFileSystem& operator=(const SmallFileSystem&) = delete;

    bool mounted() const { return mounted_; }
    /// Gives the file system a new size, keeping what it holds (room again after a full disk).
    bool resize(qint64 bytes);
    /// Why it could not be mounted, for a test that skips.
    const QString& why() const { return why_; }

private:
    QString folder_;
    bool mounted_ = false;
    QString why_;
};

} // namespace testsupport
