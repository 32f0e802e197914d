#pragma once
/// Where upload failures are counted: the usage log installs its two counting calls here.

#include <QString>

#include <functional>

struct UploadFailureLog {
    /// Adds `count` to the key.
    std::function<void(const QString& key, int count)> addLogKey;
    /// Adds one to the key's entry for `code`.
    std::function<void(const QString& key, int code)> addMutiLogKey;

    static UploadFailureLog& shared();
};
