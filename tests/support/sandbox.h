#pragma once
/// A temporary folder for one test, removed with it.

#include <QDir>
#include <QString>
#include <QTemporaryDir>

namespace testsupport {

class TemporaryFolder {
public:
    TemporaryFolder() : dir_(QDir::tempPath() + QStringLiteral("/reelix-test-XXXXXX")) {}

    QString path() const { return dir_.path(); }
    QString file(const QString& relative) const { return dir_.filePath(relative); }

private:
    QTemporaryDir dir_;
};

} // namespace testsupport
