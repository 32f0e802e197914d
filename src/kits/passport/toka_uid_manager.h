#pragma once
/// The passport kit's device id: made once, on first use, and kept in the Library folder.

#include <QString>

namespace passport {

class TokaUIDManager {
public:
    /// Library/toka/uid.dat; a missing or damaged file is replaced by a new id. A file that cannot be written is
    /// logged as a warning, and the id then lasts this run only.
    static QString readUIDValue();
};

} // namespace passport
