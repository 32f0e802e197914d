#pragma once
/// Internal: the object through which the page's view (a QML component) reports to its WebView.

#include <QObject>
#include <QString>
#include <QVariant>

#include <functional>

namespace ui {

class WebBridge final : public QObject {
    Q_OBJECT

public:
    std::function<bool(const QString& url, int type, bool mainFrame)> navigation;
    std::function<void(const QString& url, int status, int errorCode, const QString& errorText, int errorDomain)>
        loading;
    std::function<void(int id, const QVariant& result)> scriptResult;
    std::function<bool(const QVariant& certificateError)> chainTrusted;

    Q_INVOKABLE bool allowNavigation(const QString& url, int type, bool mainFrame)
    {
        return navigation ? navigation(url, type, mainFrame) : false;
    }
    Q_INVOKABLE void loadingChanged(const QString& url, int status, int errorCode, const QString& errorText,
                                    int errorDomain)
    {
        if (loading) {
            loading(url, status, errorCode, errorText, errorDomain);
        }
    }
    Q_INVOKABLE bool trustsChain(const QVariant& certificateError)
    {
        return chainTrusted && chainTrusted(certificateError);
    }
    Q_INVOKABLE void scriptFinished(int id, const QVariant& result)
    {
        if (scriptResult) {
            scriptResult(id, result);
        }
    }
};

} // namespace ui
