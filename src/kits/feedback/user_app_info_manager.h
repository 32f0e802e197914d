#pragma once
/// The shared client model of the feedback kit: the host app's identity, the theme, the server identity kept in
/// "fennid.archive", and the device facts that requests carry.

#include "platform/ui/color.h"
#include "platform/ui/font.h"

#include <QString>
#include <QVariantMap>
#include <optional>

namespace feedback {

/// Everything the feedback screens and requests read; the host app fills it through FennInterface.
struct UserApplicationModel {
    QString appBundelID;
    QString appVersion;
    std::optional<QString> userID;
    QString userFaceUrl;
    qint32 source = 0;
    QString refererUrl;
    QString korvoCuid;
    QString extraString;

    // The server identity; none until a registration succeeded.
    std::optional<QString> appID;
    std::optional<QString> clientID;
    std::optional<QString> devID;

    // The theme; any colour may be none.
    std::optional<ui::Color> rootBgColor;
    std::optional<ui::Color> titleBgColor;
    std::optional<ui::Color> titleTextColor;
    std::optional<ui::Color> titleControlColor;
    std::optional<ui::Color> titleControlHoverColor;
    std::optional<ui::Color> inputTextBgColor;
    std::optional<ui::Color> inputHintColor;
    std::optional<ui::Color> inputTextColor;
    std::optional<ui::Color> timeBgColor;
    std::optional<ui::Color> timeTextColor;
    std::optional<ui::Color> listBgColor;
    std::optional<ui::Color> listTextColor;
    ui::Font titleLabelFont = ui::Font::system(19);
    ui::Font rightButtonFont = ui::Font::system(17);
    bool isTranslucentFlag = false;

    bool isRegistered() const { return appID.has_value(); }
    /// Every theme field but the two list colours back to its default.
    void resetTheme();
};

class UserAppInfoManager {
public:
    static constexpr const char* IdentityFileName = "fennid.archive";

    /// The manager of the current registry. Main thread only.
    static UserAppInfoManager& getInstance();

    /// The model, reading the identity file first while the model has no app id.
    UserApplicationModel& getUserAppModel();
    /// Stores a registration reply. A reply without "appid" is ignored, so a good identity is never lost;
    /// the file is replaced atomically and the model takes the ids from the reply itself.
    void saveUserAppModel(const QVariantMap& reply);
    UserApplicationModel& userAppModel() { return model_; }
    void setUserAppModel(const UserApplicationModel& model) { model_ = model; }

    /// The identity file in the sandbox's Documents folder.
    static QString identityFilePath();
    /// The stored registration reply; none when the file is missing or unreadable.
    static std::optional<QVariantMap> readIdentityFile();

    static bool isNetworkEnabled();
    /// "WiFi", "Cellular" or "No Connection", through the app's string table.
    static QString getNetStatue();
    /// The model name for the device's machine identifier; none for a machine the table lacks.
    static std::optional<QString> deviceString();
    static std::optional<QString> deviceString(const QString& machine);
    /// The screen-size text such as "640*1136".
    static QString currentResolution();
    static QString currentResolution(bool pad, double heightPoints, std::optional<double> scale);

private:
    void takeIdentity(const QVariantMap& reply);

    UserApplicationModel model_;
};

} // namespace feedback
