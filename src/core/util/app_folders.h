#pragma once
/// Where the helpers find the app's own folders and identity.

#include <QString>

/// The sandbox's home folder, which holds Documents/ and Library/.
QString appHomeFolder();
QString documentsFolder();
/// The app's bundle identifier ("CFBundleIdentifier").
QString appBundleIdentifier();
/// The app's display name ("CFBundleDisplayName", else "CFBundleName").
QString appDisplayName();
