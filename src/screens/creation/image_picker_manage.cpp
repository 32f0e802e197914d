#include "screens/creation/image_picker_manage.h"

#include "core/service/zq_settings.h"

#include "platform/runtime/notification_center.h"
#include "platform/runtime/registry.h"

ImagePickerManage::ImagePickerManage()
{
    initialImageLimit();
    addNotification();
}

ImagePickerManage& ImagePickerManage::sharedImagePickerManage()
{
    return platform::shared<ImagePickerManage>();
}

int ImagePickerManage::limitFromValue(const QVariant& value)
{
    // Only a text carries the limit; a number, or a text that is no number, leaves the default.
    if (value.typeId() != QMetaType::QString) {
        return DefaultImagePickedLimit;
    }
    bool ok = false;
    const int limit = value.toString().trimmed().toInt(&ok);
    return ok && limit > 0 ? limit : DefaultImagePickedLimit;
}

void ImagePickerManage::initialImageLimit()
{
    const auto config = ZQSettings::globalConfigDicForApplication();
    imagePickedLimit_ = limitFromValue(config ? config->value(QStringLiteral("VipImageLimit")) : QVariant());
    auto observers = observers_;
    for (auto& observer : observers) {
        observer.link->invoke([&] { observer.call(imagePickedLimit_); });
    }
}

void ImagePickerManage::addNotification()
{
    if (!notifications_.empty()) {
        return;
    }
    auto& center = platform::NotificationCenter::defaultCenter();
    for (const char* name : {ZQUserLoginInNotification, ZQUserLoginOutNotification}) {
        notifications_.push_back(center.addObserver(QString::fromLatin1(name),
                                                    [this](const platform::Notification&) { initialImageLimit(); }));
    }
}

platform::Connection ImagePickerManage::observeLimit(std::function<void(int)> observer)
{
    auto link = std::make_shared<platform::detail::Link>();
    std::erase_if(observers_, [](const Observer& o) { return !o.link->alive(); });
    observers_.push_back({link, std::move(observer)});
    return platform::Connection(link);
}
