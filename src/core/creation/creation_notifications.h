#pragma once
/// Names of the notifications of the creation road and of photo picking, beside those the transfer engine posts.

#include "core/transfer/trans_notifications.h"

#include <QMetaType>

#include <memory>

class ImagePickedModel;

/// Object: the task, once the engine has queued a new task that was not a failed one; main queue.
inline constexpr const char* ZQVideoCreateStartNotification = "ZQVideoCreateStartNotification";
/// Object: the published video, status 7 and stored; posted by the publish screen once it has closed.
inline constexpr const char* ZQVideoDidPublishNotification = "ZQVideoDidPublishNotification";

/// Photo picking; each carries an ImagePickedModel as object and is handled on the main thread.
inline constexpr const char* ZQImagePickedNotification = "ZQImagePickedNotification";
inline constexpr const char* ZQImageBrowseNotification = "ZQImageBrowseNotification";
inline constexpr const char* ZQImagePickedBrowseNotification = "ZQImagePickedBrowseNotification";

using ImagePickedPointer = std::shared_ptr<ImagePickedModel>;
Q_DECLARE_METATYPE(ImagePickedPointer)
