#include "platform/ui/web_cookie_store.h"

#include "platform/runtime/dispatch.h"
#include "platform/runtime/log.h"
#include "platform/runtime/registry.h"
#include "platform/runtime/timer.h"
#include "platform/ui/cookie_bridge.h"
#include "platform/ui/web_engine_entry.h"

#include <QStringList>

#include <algorithm>
#include <chrono>
#include <vector>

namespace ui {

namespace {

// The engine's cookie store, through the entry points of its public API.
using StoreOfProfile = QObject* (*)(const QObject*);
using CookieCall = void (*)(QObject*, const QNetworkCookie&, const QUrl&);
using StoreCall = void (*)(QObject*);

struct Engine {
    StoreOfProfile storeOfProfile = nullptr;
    CookieCall setCookie = nullptr;
    CookieCall deleteCookie = nullptr;
    StoreCall loadAll = nullptr;
    StoreCall deleteAll = nullptr;
    bool ok() const { return storeOfProfile && setCookie && deleteCookie && loadAll && deleteAll; }
};

Engine findEngine()
{
    Engine e;
    e.storeOfProfile =
        webEngineEntry<StoreOfProfile>("libQt6WebEngineQuick.so.6", "_ZNK22QQuickWebEngineProfile11cookieStoreEv");
    e.setCookie = webEngineEntry<CookieCall>("libQt6WebEngineCore.so.6",
                                             "_ZN21QWebEngineCookieStore9setCookieERK14QNetworkCookieRK4QUrl");
    e.deleteCookie = webEngineEntry<CookieCall>("libQt6WebEngineCore.so.6",
                                                "_ZN21QWebEngineCookieStore12deleteCookieERK14QNetworkCookieRK4QUrl");
    e.loadAll = webEngineEntry<StoreCall>("libQt6WebEngineCore.so.6", "_ZN21QWebEngineCookieStore14loadAllCookiesEv");
    e.deleteAll =
        webEngineEntry<StoreCall>("libQt6WebEngineCore.so.6", "_ZN21QWebEngineCookieStore16deleteAllCookiesEv");
    return e;
}

bool sameCookie(const QNetworkCookie& a, const QNetworkCookie& b)
{
    return a.hasSameIdentifier(b);
}

/// Whether the engine's report is the cookie set here. The engine fills in the domain and path that the app
/// left out, so the name and value decide.
bool confirms(const QNetworkCookie& reported, const QNetworkCookie& sent)
{
    return reported.name() == sent.name() && reported.value() == sent.value();
}

/// How long a load waits for the engine to confirm a cookie; one it refused is never confirmed.
constexpr std::chrono::seconds ConfirmLimit{2};

} // namespace

struct WebCookieStore::State {
    Engine engine;
    QObject* store = nullptr;
    std::unique_ptr<CookieBridge> bridge;
    QList<QNetworkCookie> cookies;
    struct Change {
        QNetworkCookie cookie;
        QUrl origin;
        bool remove;
    };
    std::vector<Change> queued;        // set before the engine was there
    QList<QNetworkCookie> unconfirmed; // sent, not yet reported back
    struct Waiter {
        std::shared_ptr<platform::detail::Link> link;
        std::function<void()> ready;
    };
    std::vector<Waiter> waiters;
    std::vector<Waiter> observers;
    platform::Timer confirmLimit;

    void send(const Change& change, const std::weak_ptr<State>& self)
    {
        if (change.remove) {
            engine.deleteCookie(store, change.cookie, change.origin);
            return;
        }
        unconfirmed << change.cookie;
        engine.setCookie(store, change.cookie, change.origin);
        confirmLimit = platform::Timer::after(ConfirmLimit, [self] {
            if (auto state = self.lock()) {
                state->giveUp();
            }
        });
    }

    void giveUp()
    {
        if (unconfirmed.isEmpty()) {
            return;
        }
        QStringList names;
        for (const auto& c : std::as_const(unconfirmed)) {
            names << QString::fromLatin1(c.name());
        }
        platform::logWarning("ui", QStringLiteral("the web engine did not take the cookies %1; loading without them")
                                       .arg(names.join(QStringLiteral(", "))));
        unconfirmed.clear();
        settle();
    }

    void changed(const QNetworkCookie& cookie, bool added)
    {
        cookies.erase(std::remove_if(cookies.begin(), cookies.end(),
                                     [&](const QNetworkCookie& c) { return sameCookie(c, cookie); }),
                      cookies.end());
        if (added) {
            cookies << cookie;
            unconfirmed.erase(std::remove_if(unconfirmed.begin(), unconfirmed.end(),
                                             [&](const QNetworkCookie& c) { return confirms(cookie, c); }),
                              unconfirmed.end());
        }
        for (const auto& o : std::vector<Waiter>(observers)) {
            o.link->invoke(o.ready);
        }
        settle();
    }

    void settle()
    {
        if (!queued.empty() || !unconfirmed.isEmpty()) {
            return;
        }
        auto ready = std::move(waiters);
        waiters.clear();
        for (auto& w : ready) {
            w.link->invoke(w.ready);
        }
    }
};

WebCookieStore::WebCookieStore() : state_(std::make_shared<State>()) {}

WebCookieStore::~WebCookieStore()
{
    if (state_->store && state_->bridge) {
        QObject::disconnect(state_->store, nullptr, state_->bridge.get(), nullptr);
    }
}

WebCookieStore& WebCookieStore::shared()
{
    return platform::shared<WebCookieStore>();
}

bool WebCookieStore::attach(QObject* profile)
{
    if (state_->store) {
        return true;
    }
    if (!profile) {
        return false;
    }
    state_->engine = findEngine();
    if (!state_->engine.ok()) {
        platform::logWarning("ui", QStringLiteral("the web engine's cookie store cannot be reached"));
        return false;
    }
    state_->store = state_->engine.storeOfProfile(profile);
    if (!state_->store) {
        return false;
    }
    state_->bridge = std::make_unique<CookieBridge>();
    std::weak_ptr<State> weak = state_;
    state_->bridge->changed = [weak](const QNetworkCookie& cookie, bool added) {
        if (auto state = weak.lock()) {
            state->changed(cookie, added);
        }
    };
    QObject::connect(state_->store, SIGNAL(cookieAdded(QNetworkCookie)), state_->bridge.get(),
                     SLOT(added(QNetworkCookie)));
    QObject::connect(state_->store, SIGNAL(cookieRemoved(QNetworkCookie)), state_->bridge.get(),
                     SLOT(removed(QNetworkCookie)));
    state_->engine.loadAll(state_->store);
    for (const auto& change : std::exchange(state_->queued, {})) {
        state_->send(change, weak);
    }
    state_->settle();
    return true;
}

bool WebCookieStore::isAttached() const
{
    return state_->store != nullptr;
}

void WebCookieStore::setCookie(const QNetworkCookie& cookie, const QUrl& origin)
{
    State::Change change{cookie, origin, false};
    if (!state_->store) {
        state_->queued.push_back(change);
        return;
    }
    state_->send(change, state_);
}

void WebCookieStore::deleteCookie(const QNetworkCookie& cookie, const QUrl& origin)
{
    State::Change change{cookie, origin, true};
    if (!state_->store) {
        std::erase_if(state_->queued, [&](const State::Change& c) { return sameCookie(c.cookie, cookie); });
        return;
    }
    state_->unconfirmed.erase(std::remove_if(state_->unconfirmed.begin(), state_->unconfirmed.end(),
                                             [&](const QNetworkCookie& c) { return sameCookie(c, cookie); }),
                              state_->unconfirmed.end());
    state_->send(change, state_);
}

void WebCookieStore::deleteAllCookies()
{
    state_->queued.clear();
    state_->unconfirmed.clear();
    if (state_->store) {
        state_->engine.deleteAll(state_->store);
    }
    state_->settle();
}

QList<QNetworkCookie> WebCookieStore::cookies() const
{
    QList<QNetworkCookie> all = state_->cookies;
    for (const auto& change : state_->queued) {
        all << change.cookie;
    }
    return all;
}

bool WebCookieStore::hasPendingChanges() const
{
    return !state_->queued.empty() || !state_->unconfirmed.isEmpty();
}

platform::Connection WebCookieStore::whenReady(std::function<void()> ready)
{
    auto link = std::make_shared<platform::detail::Link>();
    if (!hasPendingChanges()) {
        platform::mainQueue().async([link, ready] { link->invoke(ready); });
    } else {
        state_->waiters.push_back({link, std::move(ready)});
    }
    return platform::Connection(link);
}

platform::Connection WebCookieStore::observe(std::function<void()> changed)
{
    auto link = std::make_shared<platform::detail::Link>();
    state_->observers.push_back({link, std::move(changed)});
    std::erase_if(state_->observers, [](const State::Waiter& w) { return !w.link->alive(); });
    return platform::Connection(link);
}

} // namespace ui
