#pragma once
/// What creation asks of the usage log above it, installed by the folder that keeps that log; it does nothing
/// until it is installed.

#include <QString>

#include <functional>

struct CreationHooks {
    /// Adds `count` to a usage-log key for a source text.
    std::function<void(const QString& key, int count, const QString& source)> addMutiLogKey;

    /// The hooks of the current registry.
    static CreationHooks& shared();
};
