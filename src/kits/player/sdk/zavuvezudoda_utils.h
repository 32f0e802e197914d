#pragma once
/// Device facts for the player SDK: machine identifier, model name, family, host name and local address.

#include <QString>

namespace player {

class ZavuvezudodaUtils {
public:
    static QString platform();
    static QString platformString();
    static QString platformString(const QString& identifier);
    static QString deviceFamily();
    static QString deviceFamily(const QString& identifier);
    static QString hostname();
    static QString localIPAddress();
    static QString getMyIPAddress() { return {}; }
};

} // namespace player
