#include "core/transfer/image_file_fetch_controller.h"

std::shared_ptr<ImageFileFetchController> ImageFileFetchController::create()
{
    std::shared_ptr<ImageFileFetchController> controller(new ImageFileFetchController());
    ImageFileDiffManage::sharedImageFileDiffManage().addImageFileFetchObserver(controller);
    return controller;
}

void ImageFileFetchController::remove()
{
    delegate_ = nullptr;
    isClose_ = true;
    ImageFileDiffManage::sharedImageFileDiffManage().removeImageFileFetchObserver(this);
}

void ImageFileFetchController::deleteImageFileHandler(const ImageFileList& rows)
{
    if (auto* delegate = openDelegate()) {
        delegate->fetchControllerDeleteFileArray(*this, rows);
    }
}

void ImageFileFetchController::addImageFileHandler(const ImageFileList& rows)
{
    if (auto* delegate = openDelegate()) {
        delegate->fetchControllerAddFileArray(*this, rows);
    }
}

void ImageFileFetchController::updateImageFileHandler(const ImageFileList& rows)
{
    if (auto* delegate = openDelegate()) {
        delegate->fetchControllerUpdateFileArray(*this, rows);
    }
}

void ImageFileFetchController::diffImageFileCompleteHandler(const DiffModelPointer& diff)
{
    if (auto* delegate = openDelegate()) {
        delegate->fetchControllerDiffComplete(*this, diff);
    }
}
