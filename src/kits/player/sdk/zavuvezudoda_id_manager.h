#pragma once
/// The player SDK's device id: kept in the SDK's id file, made once by the device-id generator.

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

/// The device id shared with the push SDK; a new random id when none is stored yet.
class ZavuveZudodaKorvoUDID {
public:
    static QString value();
};

} // namespace player
