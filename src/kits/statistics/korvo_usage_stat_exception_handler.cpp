#include "kits/statistics/korvo_usage_stat_exception_handler.h"

#include "platform/runtime/log.h"
#include "platform/storage/sandbox.h"

#include <QFile>

#include <atomic>
#include <csignal>
#include <cstring>
#include <cxxabi.h>
#include <exception>
#include <execinfo.h>
#include <fcntl.h>
#include <time.h>
#include <typeinfo>
#include <unistd.h>

namespace statistics {

namespace {

constexpr const char* kCategory = "statistics";
constexpr const char* kSpoolName = "KorvoUsageStatCrash.spool";
constexpr const char* kRecordStart = "\x1e"
                                     "crash\n";
constexpr const char* kStackStart = "stack\n";
constexpr const char* kRecordEnd = "\x1e"
                                   "end\n";
constexpr int kSignals[] = {SIGABRT, SIGILL, SIGSEGV, SIGFPE, SIGBUS};
constexpr int kMaxFrames = 128;
constexpr std::size_t kAltStackSize = 64 * 1024;

// Everything the handlers touch is prepared beforehand, in fixed buffers: a signal handler may not allocate.
char spoolPath[4096];
char recordedVersion[256];
std::atomic_int crashCount{0};
std::atomic_bool registered{false};
std::terminate_handler previousTerminate = nullptr;
alignas(16) char alternateStack[kAltStackSize];

void copyText(char* target, std::size_t capacity, const QByteArray& text)
{
    const std::size_t length = std::min<std::size_t>(static_cast<std::size_t>(text.size()), capacity - 1);
    std::memcpy(target, text.constData(), length);
    target[length] = '\0';
}

void writeAll(int fd, const char* text, std::size_t length)
{
    while (length > 0) {
        const ssize_t written = ::write(fd, text, length);
        if (written <= 0) {
            return;
        }
        text += written;
        length -= static_cast<std::size_t>(written);
    }
}

void writeText(int fd, const char* text)
{
    writeAll(fd, text, std::strlen(text));
}

/// Writes a text without line breaks, which would end its field early.
void writeField(int fd, const char* label, const char* text)
{
    writeText(fd, label);
    for (const char* at = text; *at; ++at) {
        const char c = (*at == '\n' || *at == '\r') ? ' ' : *at;
        writeAll(fd, &c, 1);
    }
    writeText(fd, "\n");
}

void writeNumber(int fd, long long value)
{
    char digits[24];
    int length = 0;
    const bool negative = value < 0;
    unsigned long long rest = negative ? 0ULL - static_cast<unsigned long long>(value) : value;
    do {
        digits[length++] = static_cast<char>('0' + rest % 10);
        rest /= 10;
    } while (rest > 0);
    if (negative) {
        writeAll(fd, "-", 1);
    }
    while (length > 0) {
        writeAll(fd, &digits[--length], 1);
    }
}

/// One raw record: only async-signal-safe calls from here on.
void spoolCrash(const char* name, const char* reportName, const char* reportReason)
{
    if (spoolPath[0] == '\0') {
        return;
    }
    const int fd = ::open(spoolPath, O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
    if (fd < 0) {
        return;
    }
    timespec now{};
    clock_gettime(CLOCK_REALTIME, &now);
    writeText(fd, kRecordStart);
    writeText(fd, "t ");
    writeNumber(fd, static_cast<long long>(now.tv_sec) * 1000 + now.tv_nsec / 1000000);
    writeText(fd, "\n");
    writeField(fd, "y ", name);
    writeField(fd, "n ", reportName);
    writeField(fd, "r ", reportReason);
    writeField(fd, "v ", recordedVersion);
    writeText(fd, kStackStart);
    void* frames[kMaxFrames];
    const int count = backtrace(frames, kMaxFrames);
    backtrace_symbols_fd(frames, count, fd);
    writeText(fd, kRecordEnd);
    ::fsync(fd);
    ::close(fd);
}

void restoreDefaultSignals()
{
    for (const int signal : kSignals) {
        struct sigaction action {};
        action.sa_handler = SIG_DFL;
        sigemptyset(&action.sa_mask);
        sigaction(signal, &action, nullptr);
    }
}

void onSignal(int signal)
{
    KorvoUsageStatExceptionHandler::validateAndSaveCriticalApplicationData();
    restoreDefaultSignals(); // nothing below is caught again
    if (crashCount.fetch_add(1) + 1 <= kMaxHandledCrashes) {
        spoolCrash(kSignalExceptionName, "(null)", "(null)");
    }
    // The default action now ends the process by the signal it got.
    raise(signal);
}

void onTerminate()
{
    KorvoUsageStatExceptionHandler::validateAndSaveCriticalApplicationData();
    const std::terminate_handler next = previousTerminate;
    KorvoUsageStatExceptionHandler::unregisterUncaughtExceptionHandler();
    if (crashCount.fetch_add(1) + 1 <= kMaxHandledCrashes) {
        QByteArray name = "std::terminate";
        QByteArray reason;
        if (const std::type_info* type = abi::__cxa_current_exception_type()) {
            int status = 0;
            char* readable = abi::__cxa_demangle(type->name(), nullptr, nullptr, &status);
            name = status == 0 && readable ? QByteArray(readable) : QByteArray(type->name());
            std::free(readable);
            try {
                throw;
            } catch (const std::exception& error) {
                reason = error.what();
            } catch (...) {
            }
        }
        spoolCrash(name.constData(), name.constData(), reason.constData());
    }
    if (next) {
        next();
    }
    std::abort();
}

QString spoolFile()
{
    return platform::Sandbox::current().library() + QLatin1Char('/') + QLatin1String(kSpoolName);
}

QVariantMap recordFrom(const QList<QByteArray>& lines)
{
    QVariantMap fields;
    QStringList stack;
    bool inStack = false;
    for (const QByteArray& line : lines) {
        if (inStack) {
            stack.append(QString::fromUtf8(line));
        } else if (line == "stack") {
            inStack = true;
        } else if (line.size() >= 2 && line.at(1) == ' ') {
            fields.insert(QString(QLatin1Char(line.at(0))), QString::fromUtf8(line.mid(2)));
        }
    }
    const auto text = [&](const char* name) { return fields.value(QString::fromLatin1(name)).toString(); };
    return {{QStringLiteral("t"), text("t").toLongLong()},
            {QStringLiteral("c"), KorvoUsageStatExceptionHandler::report(text("n"), text("r"), stack)},
            {QStringLiteral("y"), text("y")},
            {QStringLiteral("v"), text("v")}};
}

} // namespace

void KorvoUsageStatExceptionHandler::registerUncaughtExceptionHandler()
{
    if (platform::Sandbox::hasCurrent()) {
        copyText(spoolPath, sizeof spoolPath, spoolFile().toLocal8Bit());
    }
    // The first backtrace loads the unwinder, which allocates: do it now, not in a handler.
    void* frames[1];
    backtrace(frames, 1);

    stack_t stack{};
    stack.ss_sp = alternateStack;
    stack.ss_size = sizeof alternateStack;
    sigaltstack(&stack, nullptr);
    for (const int signal : kSignals) {
        struct sigaction action {};
        action.sa_handler = onSignal;
        action.sa_flags = SA_ONSTACK;
        sigemptyset(&action.sa_mask);
        sigaction(signal, &action, nullptr);
    }
    const std::terminate_handler replaced = std::set_terminate(onTerminate);
    if (replaced != onTerminate) {
        previousTerminate = replaced;
    }
    registered = true;
}

void KorvoUsageStatExceptionHandler::unregisterUncaughtExceptionHandler()
{
    restoreDefaultSignals();
    if (std::get_terminate() == onTerminate) {
        std::set_terminate(previousTerminate);
    }
    registered = false;
}

bool KorvoUsageStatExceptionHandler::isRegistered()
{
    return registered;
}

void KorvoUsageStatExceptionHandler::validateAndSaveCriticalApplicationData() {}

void KorvoUsageStatExceptionHandler::setRecordedVersion(const QString& version)
{
    copyText(recordedVersion, sizeof recordedVersion, version.toUtf8());
}

std::vector<QVariantMap> KorvoUsageStatExceptionHandler::takeSpooledCrashRecords()
{
    std::vector<QVariantMap> records;
    if (!platform::Sandbox::hasCurrent()) {
        return records;
    }
    QFile file(spoolFile());
    if (!file.exists()) {
        return records;
    }
    if (!file.open(QIODevice::ReadOnly)) {
        platform::logWarning(kCategory, QStringLiteral("the crash spool cannot be read: %1").arg(file.errorString()));
        return records;
    }
    const QByteArray spool = file.readAll();
    file.close();
    // A record cut short by the crash itself still counts: whatever it holds up to the cut is kept.
    for (const QByteArray& chunk : spool.split('\x1e')) {
        if (!chunk.startsWith("crash\n")) {
            continue;
        }
        QList<QByteArray> lines = chunk.split('\n');
        lines.removeFirst();
        while (!lines.isEmpty() && lines.last().isEmpty()) {
            lines.removeLast();
        }
        records.push_back(recordFrom(lines));
    }
    file.remove();
    return records;
}

QString KorvoUsageStatExceptionHandler::report(const QString& name, const QString& reason,
                                               const QStringList& stackLines)
{
    const auto orNull = [](const QString& text) { return text.isEmpty() ? QStringLiteral("(null)") : text; };
    QString text = QStringLiteral("Hi \n") + QStringLiteral("使用app时发生了崩溃, 详细错误信息如下:\n") +
                   QStringLiteral("*** Terminating app due to uncaught exception '%1', reason: '%2'")
                       .arg(orNull(name), orNull(reason)) +
                   QStringLiteral("\n\n") + QStringLiteral("详细错误信息:\n ( \n");
    for (const QString& line : stackLines) {
        text += line + u'\n';
    }
    return text + QStringLiteral(") \n");
}

} // namespace statistics
