#pragma once
/// The codes a creation task carries: its status, the reason it waits or failed, and its kind.

enum class VideoStatus : int {
    New = 0,
    DraftAtPhotos = 1,
    DraftAtTheme = 2,
    Uploading = 4,
    Producing = 5,
    Produced = 6,
    Published = 7,
    ServiceFailed = 8,
    ServiceFailedOther = 9,
    ServiceFailedNoSpace = 10,
    ServiceUnknown = 11,
    LocalFailed = 12,
};

enum class TransReason : int {
    None = 0,
    WaitingForWifi = 1,
    WaitingForNetwork = 2,
    AssetGone = 3,
    CloudSpaceFull = 5,
    FileTooLarge = 6,
    PhotoWithoutData = 7,
    LibraryRefused = 8,
    FileUnreadable = 9,
    DailyLimit = 11,
    TooFrequent = 12,
    TooManyUnpublished = 13,
};

enum class VideoCreateType : int { NewVideo = 0, NewVersion = 2 };
