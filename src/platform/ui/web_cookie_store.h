#pragma once
/// The cookies of the web views, which the app reads and changes; a load waits until the cookies set before it are in.

#include "platform/runtime/connection.h"

#include <QList>
#include <QNetworkCookie>
#include <QUrl>

#include <functional>
#include <memory>

namespace ui {

class WebCookieStore {
public:
    WebCookieStore();
    ~WebCookieStore();

    static WebCookieStore& shared();

    /// Sets a cookie for the pages of `origin`. Before the first web view exists it waits and is set then.
    void setCookie(const QNetworkCookie& cookie, const QUrl& origin = {});
    void deleteCookie(const QNetworkCookie& cookie, const QUrl& origin = {});
    void deleteAllCookies();
    /// Every cookie the web views hold now, those set by pages included.
    QList<QNetworkCookie> cookies() const;
    /// True while a cookie set here has not yet reached the web engine.
    bool hasPendingChanges() const;
    /// Runs `ready` once every cookie set so far is in (at once when nothing waits).
    [[nodiscard]] platform::Connection whenReady(std::function<void()> ready);
    /// Called on every change, by the app or by a page.
    [[nodiscard]] platform::Connection observe(std::function<void()> changed);

    /// For the first web view: the engine's store behind its profile. False when it cannot be reached.
    bool attach(QObject* profile);
    bool isAttached() const;

private:
    struct State;
    std::shared_ptr<State> state_;
};

} // namespace ui
