#pragma once
/// The upload result of each phone photo in the per-user table "photoupload", keyed by its asset URL text.

#include <QMap>
#include <QString>
#include <QStringList>

#include <optional>

/// One record of the table.
struct UploadFileModel {
    int uploadReslut = 0; // 0: not uploaded
    QString assetStr;
    int assetType = 0;
    quint32 uploadId = 0;
};

class PhotoUploadDAO {
public:
    /// Every full asset URL text begins so.
    static constexpr const char* AssetPrefix = "assets-library://asset/";

    /// The new row's id, or -1.
    static qint64 insert(const QString& assetStr, int result);
    static bool update(const QString& assetStr, int result);
    static bool updatePhotoUrl(const QString& oldAssetStr, const QString& newAssetStr);
    static bool clearNoUploadRecord();
    /// The id of the last row of that asset, or -1.
    static int indexId(const QString& assetStr);
    static std::optional<UploadFileModel> getFileByPhotoUrl(const QString& assetStr);
    /// Asset key to result; with `shortKeys` the 5000 newest rows under the text after the prefix.
    static QMap<QString, int> getPhotoList(bool shortKeys);
    static QStringList getPhotoArray();
    /// getPhotoList(true) as a JSON object text.
    static QString getPhotoSerialize();
    /// Stores every entry of such a text, in one transaction.
    static void setPhotoSerialize(const QString& json);
    static int getPhotoCount();
    static bool deleteWithPhotoArray(const QStringList& assetStrs);
    static bool deleteWithPhotoUrl(const QString& assetStr);
    static bool deleteWithPhotoID(int id);
};
