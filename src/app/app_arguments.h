#pragma once
/// The command line of `reelix`: where the phone's folders are, which device it plays, and which services it reaches.

#include "platform/device/device_profile.h"
#include "platform/runtime/result.h"

#include <QString>
#include <QStringList>

#include <optional>

enum class NetworkOverride : int { System = 0, Wifi = 1, Cellular = 2, None = 3 };

struct AppArguments {
    QString dataFolder;  // empty: the default sandbox folder
    QString photoFolder; // empty: the user's Pictures folder
    platform::DeviceIdiom device = platform::DeviceIdiom::Phone;
    NetworkOverride network = NetworkOverride::System;
    QString serviceBase;       // empty: the deployment values as they stand
    QString secureServiceBase; // empty: the hosts that are https go to serviceBase too
    QString serviceCaFile;     // empty: only the deployment's extra CA file
    QStringList urls;          // URLs handed to the app at launch, as another app would open it
    bool showHelp = false;
    bool showVersion = false;
};

/// Parses the arguments after the program name. A bad option gives one clear line in the error's message.
platform::Result<AppArguments> parseAppArguments(const QStringList& arguments);

/// The text of `reelix --help`.
QString appArgumentsHelp();
