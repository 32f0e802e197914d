#pragma once
/// The player SDK's device id: kept in the SDK's id file, taken once from the shared keychain item.

#include <QString>

namespace player {

class ZavuvezudodaFileManager;

class ZavuvezudodaIDManager {
public:
    ZavuvezudodaIDManager();
    static ZavuvezudodaIDManager& sharedInstance();

    /// The id, escaped for URLs; made and stored on first use.
    QString readUIDValue();
    QString createSourceUID();
    void clearUIDValue();
    /// The hardware address of the first network interface as 12 upper-case hex digits, or empty.
    QString getMACAddress() const;

private:
    ZavuvezudodaFileManager& files_;
};

/// The device id kept in the keychain item that the statistics and push kits share; the device's own id when
/// the item holds none.
class ZavuveZudodaKorvoUDID {
public:
    static QString value();
};

} // namespace player
