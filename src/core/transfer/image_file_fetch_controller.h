#pragma once
/// Passes what the photo-list diff runs write on to one screen: the deleted rows, the added rows, the rows whose
/// file fields changed and the end of each run, until the screen closes it.

#include "core/transfer/image_file_diff_manage.h"

#include "platform/ui/weak.h"

#include <memory>

class ImageFileFetchController;

/// What a screen may learn of the diff runs; each call is optional.
class ImageFileChangeDelegate : public ui::Referable {
public:
    virtual void fetchControllerDeleteFileArray(ImageFileFetchController& controller, const ImageFileList& rows)
    {
        (void)controller, (void)rows;
    }
    virtual void fetchControllerAddFileArray(ImageFileFetchController& controller, const ImageFileList& rows)
    {
        (void)controller, (void)rows;
    }
    /// Listed photos whose file fields (name, paths, MD5s, size) changed.
    virtual void fetchControllerUpdateFileArray(ImageFileFetchController& controller, const ImageFileList& rows)
    {
        (void)controller, (void)rows;
    }
    virtual void fetchControllerDiffComplete(ImageFileFetchController& controller, const DiffModelPointer& diff)
    {
        (void)controller, (void)diff;
    }
};

class ImageFileFetchController : public ImageFileFetchObserver,
                                 public std::enable_shared_from_this<ImageFileFetchController> {
public:
    /// A controller registered with the diff manager, which holds it until it is removed.
    static std::shared_ptr<ImageFileFetchController> create();

    /// Not owned: a delegate that dies is simply no longer called.
    void setDelegate(ImageFileChangeDelegate* delegate) { delegate_ = delegate; }
    ImageFileChangeDelegate* delegate() const { return delegate_.get(); }

    /// Closes the controller for good and unregisters it; nothing reaches the delegate afterwards.
    void remove();
    bool isClose() const { return isClose_; }

    // From the manager, on the main thread.
    void deleteImageFileHandler(const ImageFileList& rows) override;
    void addImageFileHandler(const ImageFileList& rows) override;
    void updateImageFileHandler(const ImageFileList& rows) override;
    void diffImageFileCompleteHandler(const DiffModelPointer& diff) override;

private:
    ImageFileFetchController() = default;
    ImageFileChangeDelegate* openDelegate() const { return isClose_ ? nullptr : delegate_.get(); }

    ui::Weak<ImageFileChangeDelegate> delegate_;
    bool isClose_ = false;
};
