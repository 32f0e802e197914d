#pragma once
/// The app's user-visible texts, looked up by key in the main string table.

#include <QString>

/// The text for `key`, or "" when the table has none.
QString localizedString(const QString& key);
