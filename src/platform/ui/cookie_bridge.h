#pragma once
/// Internal: receives the web engine's cookie signals for the WebCookieStore.

#include <QNetworkCookie>
#include <QObject>

#include <functional>

namespace ui {

class CookieBridge final : public QObject {
    Q_OBJECT

public:
    std::function<void(const QNetworkCookie&, bool added)> changed;

public Q_SLOTS:
    void added(const QNetworkCookie& cookie)
    {
        if (changed) {
            changed(cookie, true);
        }
    }
    void removed(const QNetworkCookie& cookie)
    {
        if (changed) {
            changed(cookie, false);
        }
    }
};

} // namespace ui
