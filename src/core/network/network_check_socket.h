#pragma once
/// A TCP connect probe with a time limit: tells its delegate whether a host's port accepts a connection.

#include "platform/runtime/connection.h"
#include "platform/runtime/timer.h"

#include <QString>

#include <memory>

class QSocketNotifier;
class NetWorkCheckSocket;

class NetWorkCheckDelegate {
public:
    virtual ~NetWorkCheckDelegate() = default;
    virtual void netWorkCheckSocketErr(NetWorkCheckSocket&) {}
    /// The probe stays open; the delegate closes it.
    virtual void netWorkCheckSocketDidConnnect(NetWorkCheckSocket&) {}
    virtual void netWorkCheckSocketOvertime(NetWorkCheckSocket&) {}
};

class NetWorkCheckSocket {
public:
    NetWorkCheckSocket();
    ~NetWorkCheckSocket();
    NetWorkCheckSocket(const NetWorkCheckSocket&) = delete;
    NetWorkCheckSocket& operator=(const NetWorkCheckSocket&) = delete;

    void setDelegate(std::weak_ptr<NetWorkCheckDelegate> delegate) { delegate_ = std::move(delegate); }
    /// Seconds until the probe gives up; 0 for no limit.
    void setOvertimeInterval(double seconds) { overtimeInterval_ = seconds; }
    double overtimeInterval() const { return overtimeInterval_; }

    /// Connects to the URL's host and port (the scheme's port when it names none); call on the main thread.
    /// Any earlier probe is closed first; an empty text does nothing.
    void createSocketStreamWithURLString(const QString& url);
    void close();
    bool isOpen() const { return fd_ >= 0; }

private:
    void connectTo(QByteArray host, int port);
    void onWritable();
    void fail();

    std::weak_ptr<NetWorkCheckDelegate> delegate_;
    double overtimeInterval_ = 0;
    int fd_ = -1;
    std::unique_ptr<QSocketNotifier> notifier_;
    platform::Timer overtimeTimer_;
    std::shared_ptr<platform::detail::Link> link_ = std::make_shared<platform::detail::Link>();
    platform::Connection lifetime_{link_};
    int attempt_ = 0; // a resolution that returns after a newer probe began is dropped
};
