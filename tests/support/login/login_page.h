#pragma once
/// Signs a user in on the local service's real login page, without a screen, and hands the page's result to the
/// passport kit as the login screen does. For tests and programs that link the passport kit.

#include <QString>
#include <QUrl>

namespace testsupport {

/// The password of every user that these helpers sign in, unless a test names another.
inline const QString LoginPassword = QStringLiteral("secret");

/// Fills in and sends the login form at `loginUrl` (the service's "/passport/login"); the result link that the page
/// then follows (toka://login?…), or an invalid URL when the page refused or did not answer.
QUrl signInOnTheLoginPage(const QString& loginUrl, const QString& name, const QString& password = LoginPassword);

/// Hands a result of the login page at `loginUrl` to the login screen, which stores the login and announces it;
/// false when the screen refuses it. The announcement's observers may run later: wait for what they do.
bool takeTheLoginPageResult(const QUrl& result, const QString& loginUrl);

/// Both: signs in on the page and hands its result to the login screen; false when either step failed.
bool logInThroughTheLoginPage(const QString& loginUrl, const QString& name, const QString& password = LoginPassword);

} // namespace testsupport
