#include "platform/storage/keychain.h"

#include "platform/crypto/base64.h"
#include "platform/runtime/log.h"
#include "platform/runtime/registry.h"
#include "platform/runtime/session_bus.h"
#include "platform/storage/atomic_file.h"
#include "platform/storage/json.h"
#include "platform/storage/sandbox.h"

#include <QFile>
#include <QFileInfo>
#include <QVariantList>
#include <QVariantMap>

#include <libsecret/secret.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

namespace platform {

namespace {

const char* const category = "keychain";
constexpr auto probeLimit = std::chrono::milliseconds(1500);
constexpr unsigned ownerReadWrite = 0600;

} // namespace

class Keychain::Backend {
public:
    virtual ~Backend() = default;
    virtual Result<std::optional<QByteArray>> read(const KeychainItem& item) = 0;
    virtual Status write(const KeychainItem& item, const QByteArray& secret) = 0;
    virtual Status erase(const KeychainItem& item) = 0;
    virtual bool isSecretService() const { return false; }
};

namespace {

class FileBackend final : public Keychain::Backend {
public:
    explicit FileBackend(QString path) : path_(std::move(path)) {}

    Result<std::optional<QByteArray>> read(const KeychainItem& item) override
    {
        std::lock_guard lock(mutex_);
        auto items = load();
        if (!items) {
            return items.error();
        }
        const int index = find(*items, item);
        if (index < 0) {
            return std::optional<QByteArray>();
        }
        return std::optional<QByteArray>(items->at(index).toMap().value(QStringLiteral("secret")).toByteArray());
    }

    Status write(const KeychainItem& item, const QByteArray& secret) override
    {
        std::lock_guard lock(mutex_);
        auto items = load();
        if (!items) {
            return items.error();
        }
        QVariantMap entry = describe(item);
        entry.insert(QStringLiteral("secret"), secret);
        const int index = find(*items, item);
        if (index >= 0) {
            items.value()[index] = entry;
        } else {
            items.value().append(entry);
        }
        return save(*items);
    }

    Status erase(const KeychainItem& item) override
    {
        std::lock_guard lock(mutex_);
        auto items = load();
        if (!items) {
            return items.error();
        }
        const int index = find(*items, item);
        if (index < 0) {
            return {};
        }
        items.value().removeAt(index);
        return save(*items);
    }

private:
    static QVariantMap describe(const KeychainItem& item)
    {
        return {{QStringLiteral("service"), item.service},
                {QStringLiteral("account"), item.account},
                {QStringLiteral("group"), item.accessGroup}};
    }

    static int find(const QVariantList& items, const KeychainItem& item)
    {
        const QVariantMap wanted = describe(item);
        for (int n = 0; n < items.size(); ++n) {
            QVariantMap entry = items.at(n).toMap();
            entry.remove(QStringLiteral("secret"));
            if (entry == wanted) {
                return n;
            }
        }
        return -1;
    }

    Result<QVariantList> load() const
    {
        auto bytes = readFile(path_);
        if (!bytes) {
            if (bytes.error().code == static_cast<int>(StorageError::NotFound)) {
                return QVariantList();
            }
            return bytes.error();
        }
        auto parsed = parseTypedJson(*bytes);
        if (!parsed || parsed->metaType().id() != QMetaType::QVariantList) {
            return storageError(StorageError::Damaged, QStringLiteral("the keychain file %1 is damaged").arg(path_));
        }
        return parsed->toList();
    }

    Status save(const QVariantList& items) const
    {
        if (auto made = makeFolder(QFileInfo(path_).absolutePath()); !made) {
            return made; // named with its cause: a folder that is missing later says nothing of why
        }
        auto bytes = writeTypedJson(items);
        if (!bytes) {
            return bytes.error();
        }
        return writeFileAtomically(path_, *bytes, ownerReadWrite);
    }

    QString path_;
    std::mutex mutex_;
};

const SecretSchema* schema()
{
    static const SecretSchema value = {"org.reelix.Password",
                                       SECRET_SCHEMA_NONE,
                                       {{"service", SECRET_SCHEMA_ATTRIBUTE_STRING},
                                        {"account", SECRET_SCHEMA_ATTRIBUTE_STRING},
                                        {"group", SECRET_SCHEMA_ATTRIBUTE_STRING},
                                        {"installation", SECRET_SCHEMA_ATTRIBUTE_STRING},
                                        {nullptr, SECRET_SCHEMA_ATTRIBUTE_STRING}},
                                       0,
                                       nullptr,
                                       nullptr,
                                       nullptr,
                                       nullptr,
                                       nullptr,
                                       nullptr,
                                       nullptr};
    return &value;
}

Error secretError(GError* error)
{
    const QString message = error ? QString::fromUtf8(error->message) : QStringLiteral("no answer");
    g_clear_error(&error);
    return storageError(StorageError::Unavailable, QStringLiteral("the secret service failed: %1").arg(message));
}

class SecretServiceBackend final : public Keychain::Backend {
public:
    Result<std::optional<QByteArray>> read(const KeychainItem& item) override
    {
        const Attributes a(item);
        GError* error = nullptr;
        gchar* text = secret_password_lookup_sync(schema(), nullptr, &error, "service", a.service.constData(),
                                                  "account", a.account.constData(), "group", a.group.constData(),
                                                  "installation", a.installation.constData(), nullptr);
        if (error) {
            return secretError(error);
        }
        if (!text) {
            return std::optional<QByteArray>();
        }
        const QByteArray encoded(text);
        secret_password_free(text);
        auto secret = base64Decode(encoded);
        if (!secret) {
            return storageError(StorageError::Damaged, QStringLiteral("a keychain item is damaged"));
        }
        return std::optional<QByteArray>(*secret);
    }

    Status write(const KeychainItem& item, const QByteArray& secret) override
    {
        const Attributes a(item);
        const QByteArray label = "Reelix: " + a.service + " / " + a.account;
        GError* error = nullptr;
        secret_password_store_sync(schema(), SECRET_COLLECTION_DEFAULT, label.constData(),
                                   base64Encode(secret).constData(), nullptr, &error, "service", a.service.constData(),
                                   "account", a.account.constData(), "group", a.group.constData(), "installation",
                                   a.installation.constData(), nullptr);
        if (error) {
            return secretError(error);
        }
        return {};
    }

    Status erase(const KeychainItem& item) override
    {
        const Attributes a(item);
        GError* error = nullptr;
        secret_password_clear_sync(schema(), nullptr, &error, "service", a.service.constData(), "account",
                                   a.account.constData(), "group", a.group.constData(), "installation",
                                   a.installation.constData(), nullptr);
        if (error) {
            return secretError(error);
        }
        return {};
    }

    bool isSecretService() const override { return true; }

private:
    struct Attributes {
        explicit Attributes(const KeychainItem& item)
            : service(item.service.toUtf8()), account(item.account.toUtf8()), group(item.accessGroup.toUtf8()),
              installation(installationName())
        {}
        // Every data folder is a phone of its own: its items are not another folder's.
        static QByteArray installationName()
        {
            return Sandbox::hasCurrent() ? QFile::encodeName(Sandbox::current().root()) : QByteArray();
        }
        QByteArray service, account, group, installation;
    };
};

// Whether a secret service answers with an unlocked default collection. The probe runs on a thread of its own
// and is abandoned after a short wait: a bus that never answers must not stall the app.
bool probeSecretService()
{
    struct Probe {
        std::mutex mutex;
        std::condition_variable done;
        std::optional<bool> answer;
    };
    auto probe = std::make_shared<Probe>();
    std::thread([probe] {
        GError* error = nullptr;
        bool usable = false;
        if (SecretService* service = secret_service_get_sync(SECRET_SERVICE_OPEN_SESSION, nullptr, &error)) {
            SecretCollection* collection = secret_collection_for_alias_sync(service, SECRET_COLLECTION_DEFAULT,
                                                                            SECRET_COLLECTION_NONE, nullptr, &error);
            usable = collection && !secret_collection_get_locked(collection);
            if (collection) {
                g_object_unref(collection);
            }
            g_object_unref(service);
        }
        g_clear_error(&error);
        std::lock_guard lock(probe->mutex);
        probe->answer = usable;
        probe->done.notify_all();
    }).detach();
    std::unique_lock lock(probe->mutex);
    probe->done.wait_for(lock, probeLimit, [&] { return probe->answer.has_value(); });
    return probe->answer.value_or(false);
}

// The probe runs once per process; the setting is read each time so that a test can choose the file.
bool secretServiceAnswers()
{
    if (qgetenv("REELIX_KEYCHAIN") == "file" || !sessionBusAddressGiven()) {
        return false;
    }
    static const bool answers = probeSecretService();
    return answers;
}

} // namespace

Keychain::Keychain(std::unique_ptr<Backend> backend) : backend_(std::move(backend)) {}
Keychain::~Keychain() = default;

Keychain& Keychain::shared()
{
    struct Holder {
        std::unique_ptr<Keychain> keychain;
        Holder()
        {
            if (secretServiceAnswers()) {
                logInfo(category, QStringLiteral("keeping secrets in the desktop's secret service"));
                keychain.reset(new Keychain(std::make_unique<SecretServiceBackend>()));
            } else {
                const QString path = Sandbox::current().library() + QStringLiteral("/Keychain/items.json");
                logInfo(category, QStringLiteral("no secret service answers; keeping secrets in an owner-only file"));
                keychain.reset(new Keychain(std::make_unique<FileBackend>(path)));
            }
        }
    };
    return *platform::shared<Holder>().keychain;
}

std::unique_ptr<Keychain> Keychain::inFile(const QString& path)
{
    return std::unique_ptr<Keychain>(new Keychain(std::make_unique<FileBackend>(path)));
}

Result<std::optional<QByteArray>> Keychain::password(const KeychainItem& item) const
{
    return backend_->read(item);
}

Status Keychain::setPassword(const KeychainItem& item, const QByteArray& secret)
{
    return backend_->write(item, secret);
}

Status Keychain::remove(const KeychainItem& item)
{
    return backend_->erase(item);
}

bool Keychain::usesSecretService() const
{
    return backend_->isSecretService();
}

} // namespace platform
