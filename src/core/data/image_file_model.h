#pragma once
/// A photo of the user's cloud photo list: a cloud file with its date taken, calendar fields and place names.

#include "core/data/cache_file_meta_model.h"

#include <QString>
#include <QVariantMap>

#include <memory>
#include <optional>

class ImageFileModel : public CacheFileMetaModel {
public:
    ImageFileModel() = default;

    /// A record from one entry of a photo-list diff reply; only the reply's own keys are read.
    static std::shared_ptr<ImageFileModel> initWithDictionary(const QVariantMap& entry);

    /// A photo's cache files are named by its file MD5.
    QString blockListMd5() const override { return fileMd5; }
    /// The last "/"-separated component of the cloud path.
    QString fileName() const override;

    /// The place name at a level: 1 province, 2 district address, 3 full address, any other the country.
    QString nameWithLevel(unsigned level) const;

    /// Copies the other photo into this one and returns this one.
    ImageFileModel& constructWithModel(const ImageFileModel& other);
    /// A duplicate made with constructWithModel.
    std::shared_ptr<ImageFileModel> copy() const;

    qint64 dbId = 0; // the row id in image_filelist; 0 while not stored
    bool isDelete = false;
    int year = 0;
    int month = 0;
    int day = 0;
    QString country; // "other": the place names are cleared when stored
    QString province;
    QString district;
    QString street;
    QString districtAddress;
    QString fullAddress;
    float latitude = 0;
    float longitude = 0;
    std::optional<Date> dateTaken;
    QString resolution;
    QString orientation;
    int yearMonth = 0;
    int yearMonthDay = 0;
};
