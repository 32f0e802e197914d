#pragma once
/// Names and payload keys of the notifications that transfers post, and the models they carry as objects.

#include <QMetaType>

#include <memory>

class TransFileModel;
class VideoModel;

inline constexpr const char* ZQVideoStatusChangedNotification = "ZQVideoStatusChangedNotification";
inline constexpr const char* ZQVideoCreateCompletedNotification = "ZQVideoCreateCompletedNotification";
inline constexpr const char* ZQFileTransStartNotification = "ZQFileTransStartNotification";
inline constexpr const char* ZQFileTransProgressNotification = "ZQFileTransProgressNotification";
inline constexpr const char* kZQFileTransDoneNotification = "kZQFileTransDoneNotification";
/// Object: the transfer row or the task whose request lost the network.
inline constexpr const char* ZQNetworkConnectionFail = "ZQNetworkConnectionFail";
/// Object: the transfer row whose photo-library access was refused.
inline constexpr const char* ZQLocationServerClose = "ZQLocationServerClose";

/// Keys of the status-change object: the task, and the service's new id when there is one.
inline constexpr const char* ZQVideoCreateModel = "ZQVideoCreateModel";
inline constexpr const char* ZQVideoCreateModelNewVideoID = "ZQVideoCreateModelNewVideoID";

using TransFilePointer = std::shared_ptr<TransFileModel>;
using VideoPointer = std::shared_ptr<VideoModel>;
Q_DECLARE_METATYPE(TransFilePointer)
Q_DECLARE_METATYPE(VideoPointer)
