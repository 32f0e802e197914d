#include "core/network/network_check_socket.h"

#include "platform/runtime/dispatch.h"

#include <QSocketNotifier>
#include <QUrl>

#include <cerrno>
#include <chrono>
#include <fcntl.h>
#include <netdb.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

int defaultPort(const QString& scheme)
{
    if (scheme == QStringLiteral("https")) {
        return 443;
    }
    if (scheme == QStringLiteral("ftp")) {
        return 21;
    }
    return 80;
}

} // namespace

NetWorkCheckSocket::NetWorkCheckSocket() = default;

NetWorkCheckSocket::~NetWorkCheckSocket()
{
    lifetime_.disconnect();
    close();
}

void NetWorkCheckSocket::createSocketStreamWithURLString(const QString& text)
{
    close();
    if (text.isEmpty()) {
        return;
    }
    const QUrl url(text);
    if (url.host().isEmpty()) {
        fail();
        return;
    }
    const int port = url.port(defaultPort(url.scheme().toLower()));
    const int attempt = ++attempt_;
    const QByteArray host = url.host().toUtf8();
    if (overtimeInterval_ > 0) {
        overtimeTimer_ = platform::Timer::after(
            std::chrono::duration_cast<platform::Clock::Duration>(std::chrono::duration<double>(overtimeInterval_)),
            [this] {
                close();
                if (auto delegate = delegate_.lock()) {
                    delegate->netWorkCheckSocketOvertime(*this);
                }
            });
    }
    // Name resolution blocks, so it runs off the main thread; the connect itself is watched on the main thread.
    platform::globalQueue().async([link = link_, this, host, port, attempt] {
        addrinfo hints{};
        hints.ai_socktype = SOCK_STREAM;
        addrinfo* found = nullptr;
        const int status = getaddrinfo(host.constData(), std::to_string(port).c_str(), &hints, &found);
        std::shared_ptr<addrinfo> addresses(status == 0 ? found : nullptr, [](addrinfo* list) {
            if (list) {
                freeaddrinfo(list);
            }
        });
        platform::mainQueue().async([link, this, addresses, attempt] {
            link->invoke([&] {
                if (attempt != attempt_) {
                    return;
                }
                if (!addresses) {
                    close();
                    fail();
                    return;
                }
                fd_ = ::socket(addresses->ai_family, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
                if (fd_ < 0 ||
                    (::connect(fd_, addresses->ai_addr, addresses->ai_addrlen) != 0 && errno != EINPROGRESS)) {
                    close();
                    fail();
                    return;
                }
                notifier_ = std::make_unique<QSocketNotifier>(fd_, QSocketNotifier::Write);
                QObject::connect(notifier_.get(), &QSocketNotifier::activated, [this] { onWritable(); });
            });
        });
    });
}

void NetWorkCheckSocket::onWritable()
{
    notifier_->setEnabled(false);
    int error = 0;
    socklen_t length = sizeof(error);
    if (::getsockopt(fd_, SOL_SOCKET, SO_ERROR, &error, &length) != 0 || error != 0) {
        close();
        fail();
        return;
    }
    if (auto delegate = delegate_.lock()) {
        delegate->netWorkCheckSocketDidConnnect(*this);
    }
}

void NetWorkCheckSocket::fail()
{
    if (auto delegate = delegate_.lock()) {
        delegate->netWorkCheckSocketErr(*this);
    }
}

void NetWorkCheckSocket::close()
{
    ++attempt_;
    if (notifier_) {
        notifier_->setEnabled(false);
        notifier_.release()->deleteLater(); // it may be the one reporting right now
    }
    if (fd_ >= 0) {
        ::close(fd_);
        fd_ = -1;
    }
    overtimeTimer_.cancel();
}
