#pragma once
/// The player SDK's version texts.

#include <QString>

namespace player {

class ZavuvezudodaVersion {
public:
    static QString getCoreVersion() { return QStringLiteral("0.9.8.6"); }
    static QString getSDKVersion() { return QStringLiteral("1.3.6.6"); }
};

} // namespace player
