#pragma once
/// What the creation flow adds to its models: the editable copy of a produced video and the rule whether it may be
/// produced, the draft state, the picked photos kept in the video itself, and the theme's hot marker.

#include "core/data/video_codes.h"
#include "core/data/video_creation_file_model.h"

#include <QString>
#include <QUrl>

#include <memory>
#include <optional>
#include <vector>

class ImagePickedModel;
class ThemeModel;

/// The editable copy of a produced video: a video that also knows whether it may change its photos and the
/// snapshot it was made as. Neither value is stored or archived, nor carried over by copy().
class EditableVideoModel : public VideoModel {
public:
    explicit EditableVideoModel(const VideoModel& source);

    bool allowsImageEditing = false;
    std::shared_ptr<const VideoModel> originalModel;
};

struct VideoModelAdditions {
    /// A copy of a produced video for editing: type 2, the source's cloud photos that still exist and the phone
    /// photos of its upload. When a photo was lost it may not change its photos and keeps the source's lists.
    static std::shared_ptr<EditableVideoModel> toEditable(const VideoModel& source);

    /// False for any video that is no editable copy.
    static bool allowsImageEditing(const VideoModel& video);
    static std::shared_ptr<const VideoModel> originalModel(const VideoModel& video);

    /// A new video needs a theme; an edit needs a change of theme, music or photos; nothing else is produced.
    static bool allowsProduce(const VideoModel& video);
    static bool validateTheme(const VideoModel& video);
    /// Against the snapshot; without one nothing counts as the same.
    static bool sameTheme(const VideoModel& video);
    static bool sameMusic(const VideoModel& video);
    static bool sameImages(const VideoModel& video);

    /// Stores a new video as the one draft at that status, or removes the draft when the video holds nothing.
    static void saveStatus(VideoModel& video, VideoStatus draftStatus);

    // The picked photos.
    static bool hasImagePicked(const VideoModel& video);
    static unsigned imagePickedCount(const VideoModel& video);
    /// The phone photos in pick order, each a fresh wrapper of its URL, then the cloud photos that have a row,
    /// newest taken first.
    static std::vector<std::shared_ptr<ImagePickedModel>> pickedImages(const VideoModel& video);
    static bool imageIsPicked(const VideoModel& video, const ImagePickedModel& model);
    /// Appends the photo when it is not picked yet; observers of the list hear of it.
    static void pickedImage(VideoModel& video, const ImagePickedModel& model);
    static void unpickedImage(VideoModel& video, const ImagePickedModel& model);
    /// The index of a cloud id in the video's list, whatever form (number or text) it is kept in.
    static int indexOfNetImage(const VideoModel& video, quint64 fid);
};

struct ThemeModelAdditions {
    /// The marker's image, none without a marker.
    static std::optional<QUrl> hotImageUrl(const ThemeModel& theme);
    /// A one-time marker (type 1) is cleared and stored; other markers stay.
    static void saveHot(ThemeModel& theme);
};
