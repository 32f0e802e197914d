#pragma once
/// The largest number of photos a video may have, read from the service's configuration at start, login and logout.

#include "core/util/base_manage.h"

#include "platform/runtime/connection.h"

#include <QVariant>

#include <functional>
#include <memory>
#include <vector>

class ImagePickerManage : public BaseManage {
public:
    static constexpr int MinimumImagePicked = 5;
    static constexpr int DefaultImagePickedLimit = 20;

    ImagePickerManage();
    static ImagePickerManage& sharedImagePickerManage();

    int imagePickedLimit() const { return imagePickedLimit_; }
    /// Observes login and logout, on each of which the limit is read again.
    void addNotification() override;
    void initialImageLimit();
    /// Called with the new limit after every reading.
    platform::Connection observeLimit(std::function<void(int)> observer);

    /// The limit a configuration value gives: the number in a text, else the default.
    static int limitFromValue(const QVariant& value);

private:
    struct Observer {
        std::shared_ptr<platform::detail::Link> link;
        std::function<void(int)> call;
    };

    int imagePickedLimit_ = DefaultImagePickedLimit;
    std::vector<Observer> observers_;
    std::vector<platform::Connection> notifications_;
};
