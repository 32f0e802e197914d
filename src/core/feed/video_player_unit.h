#pragma once
/// Answers what feed playback asks of the current network: may a video start by itself, and what the playback
/// log calls the network.

#include <QString>

class VideoPlayerUnit {
public:
    /// Auto-play settings, as the user defaults keep them.
    static constexpr int AutoPlayAlways = 0;
    static constexpr int AutoPlayWifiOnly = 1;
    static constexpr int AutoPlayNever = 2;

    static bool canAtuoPlay();
    /// "WWAN", "WiFi" or "None".
    static QString currentNetworkTypeString();
};
