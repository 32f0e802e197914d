#pragma once
/// What the databases and cache paths take from the app around them: the Documents folder, the temporary
/// folder, the string table and the device idiom. Each has a sound default and can be set per registry.

#include <QString>

#include <functional>
#include <mutex>

class DataEnvironment {
public:
    using TextLookup = std::function<QString(const QString& key)>;

    /// The environment of the current registry.
    static DataEnvironment& current();

    QString documentsFolder() const;
    void setDocumentsFolder(const QString& folder);

    QString temporaryFolder() const;
    void setTemporaryFolder(const QString& folder);

    /// The text of a string-table key; the empty text for an unknown key.
    QString localizedText(const QString& key) const;
    void setTextLookup(TextLookup lookup);

    bool isTablet() const;
    void setTablet(bool tablet);

private:
    mutable std::mutex mutex_;
    QString documents_;
    QString temporary_;
    TextLookup lookup_;
    bool tablet_ = false;
};
