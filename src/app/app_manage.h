#pragma once
/// Starts the statistics kit with the app's channel and key, and hands its device id to the service layer.

class AppManage {
public:
    static AppManage& sharedAppManage();
    /// Exception log off and on again around the channel, logs sent on Wi-Fi only, then the start with the app key;
    /// from then on the cloud requests name the device by the kit's id.
    void initializeUsageStat();
};
