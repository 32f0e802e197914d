#include "kits/passport/toka_uid_manager.h"

#include "platform/runtime/log.h"
#include "platform/storage/atomic_file.h"
#include "platform/storage/sandbox.h"

#include <QFile>
#include <QRegularExpression>
#include <QUuid>

#include <mutex>

namespace passport {

namespace {

std::mutex uidMutex;

bool looksValid(const QString& value)
{
    static const QRegularExpression pattern(QStringLiteral("^[0-9A-F]{32}$"));
    return pattern.match(value).hasMatch();
}

} // namespace

QString TokaUIDManager::readUIDValue()
{
    std::lock_guard lock(uidMutex);
    const QString folder = platform::Sandbox::current().library() + QStringLiteral("/toka");
    const QString path = folder + QStringLiteral("/uid.dat");
    QFile file(path);
    if (file.open(QIODevice::ReadOnly)) {
        const QString stored = QString::fromLatin1(file.readAll()).trimmed();
        if (looksValid(stored)) {
            return stored;
        }
    }
    const QString made = QUuid::createUuid().toString(QUuid::Id128).toUpper();
    auto kept = platform::makeFolder(folder);
    if (kept) {
        kept = platform::writeFileAtomically(path, made.toLatin1());
    }
    if (!kept) {
        // This run has an id; without the file the next launch makes another one.
        platform::logWarning("passport",
                             QStringLiteral("the device id could not be stored: %1").arg(kept.error().message));
    }
    return made;
}

} // namespace passport
