#pragma once
/// Generic-password items kept out of plain settings: the desktop's secret service when one answers,
/// otherwise an owner-only file in the data folder.

#include "platform/runtime/result.h"

#include <QByteArray>
#include <QString>

#include <memory>
#include <optional>

namespace platform {

struct KeychainItem {
    QString service;
    QString account;
    QString accessGroup; // empty: the app's own items

    friend bool operator==(const KeychainItem&, const KeychainItem&) = default;
};

class Keychain {
public:
    class Backend;

    ~Keychain();
    Keychain(const Keychain&) = delete;
    Keychain& operator=(const Keychain&) = delete;

    /// The keychain of the current registry. REELIX_KEYCHAIN=file skips the secret service; its probe
    /// gives up after a short wait, so a silent session bus never stalls the app.
    static Keychain& shared();
    /// Items in one file (mode 0600, replaced atomically).
    static std::unique_ptr<Keychain> inFile(const QString& path);

    /// The stored secret, nullopt when there is no such item; an error when the store cannot be read.
    Result<std::optional<QByteArray>> password(const KeychainItem& item) const;
    Status setPassword(const KeychainItem& item, const QByteArray& secret);
    /// Removing an item that does not exist succeeds.
    Status remove(const KeychainItem& item);

    bool usesSecretService() const;

private:
    explicit Keychain(std::unique_ptr<Backend> backend);

    std::unique_ptr<Backend> backend_;
};

} // namespace platform
