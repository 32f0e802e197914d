#pragma once
/// The app's data folder, owner-only, with its standard sub-folders, held by one process at a time.

#include "platform/runtime/result.h"

#include <QString>

#include <memory>

namespace platform {

class Sandbox {
public:
    ~Sandbox();
    Sandbox(const Sandbox&) = delete;
    Sandbox& operator=(const Sandbox&) = delete;

    /// `$XDG_DATA_HOME/reelix`, else `~/.local/share/reelix`.
    static QString defaultPath();

    /// Makes the folder (mode 0700) and its sub-folders, and takes the folder's lock for the life of the
    /// returned object: a second open of the same folder, here or in another process, fails with Locked.
    static Result<std::shared_ptr<Sandbox>> open(const QString& path);

    /// The sandbox that the shared managers use, in the current registry; the app (or a test) sets it
    /// before first use. Using it unset is a programming fault and stops the process with a clear line.
    static Sandbox& current();
    static void setCurrent(std::shared_ptr<Sandbox> sandbox);
    static bool hasCurrent();

    QString root() const { return root_; }
    QString documents() const;
    QString library() const;
    QString caches() const;
    QString preferences() const;
    QString temporary() const;

private:
    explicit Sandbox(QString root, int lockFd);

    QString root_;
    int lockFd_ = -1;
};

/// `folder` + "/" + `name` for a single name from outside; rejects empty names, ".", "..", separators and NUL.
Result<QString> joinName(const QString& folder, const QString& name);

/// As joinName, for a relative path of several names ("a/b.txt"); rejects absolute paths and any "..".
Result<QString> joinRelativePath(const QString& folder, const QString& relativePath);

} // namespace platform
