#include "core/data/photo_upload_dao.h"

#include "core/data/dao_support.h"

#include <QVariantMap>

#include "platform/storage/json.h"

namespace {

bool executeOnUser(const QString& statement, const sql::Values& values = {})
{
    return dao::onUserDatabase(false, [&](sql::Database& database) { return database.execute(statement, values); });
}

QString prefix()
{
    return QLatin1String(PhotoUploadDAO::AssetPrefix);
}

} // namespace

qint64 PhotoUploadDAO::insert(const QString& assetStr, int result)
{
    return dao::onUserDatabase(qint64(-1), [&](sql::Database& database) {
        const bool stored = database.execute(QStringLiteral("insert into photoupload (type, assetstr) values (?,?)"),
                                             {sql::integer(result), sql::text(assetStr)});
        return stored ? database.lastInsertRowId() : qint64(-1);
    });
}

bool PhotoUploadDAO::update(const QString& assetStr, int result)
{
    return executeOnUser(QStringLiteral("update photoupload set type=? where assetstr=?"),
                         {sql::integer(result), sql::text(assetStr)});
}

bool PhotoUploadDAO::updatePhotoUrl(const QString& oldAssetStr, const QString& newAssetStr)
{
    return executeOnUser(QStringLiteral("update photoupload set assetstr=? where assetstr=?"),
                         {sql::text(newAssetStr), sql::text(oldAssetStr)});
}

bool PhotoUploadDAO::clearNoUploadRecord()
{
    return executeOnUser(QStringLiteral("delete from photoupload where type=0"));
}

int PhotoUploadDAO::indexId(const QString& assetStr)
{
    return dao::onUserDatabase(-1, [&](sql::Database& database) {
        int id = -1;
        database.query(QStringLiteral("select id from photoupload where assetstr=?"), {sql::text(assetStr)},
                       [&](const sql::Row& row) {
                           id = row.int32("id");
                           return true;
                       });
        return id;
    });
}

std::optional<UploadFileModel> PhotoUploadDAO::getFileByPhotoUrl(const QString& assetStr)
{
    std::optional<UploadFileModel> found;
    dao::onUserDatabase(false, [&](sql::Database& database) {
        return database.query(QStringLiteral("select * from photoupload where assetstr=?"), {sql::text(assetStr)},
                              [&](const sql::Row& row) {
                                  found = UploadFileModel{row.int32("type"), row.text("assetstr"), 0,
                                                          static_cast<quint32>(row.int64("id"))};
                                  return false;
                              });
    });
    return found;
}

QMap<QString, int> PhotoUploadDAO::getPhotoList(bool shortKeys)
{
    QMap<QString, int> photos;
    const QString statement = shortKeys ? QStringLiteral("select * from photoupload order by id desc limit 5000")
                                        : QStringLiteral("select * from photoupload");
    dao::onUserDatabase(false, [&](sql::Database& database) {
        return database.query(statement, {}, [&](const sql::Row& row) {
            const QString asset = row.text("assetstr");
            if (asset.isNull()) {
                return true;
            }
            QString key = asset;
            if (shortKeys) {
                const qsizetype at = asset.indexOf(prefix());
                if (at < 0) {
                    return true;
                }
                key = asset.mid(at + prefix().size());
            }
            photos.insert(key, row.int32("type"));
            return true;
        });
    });
    return photos;
}

QStringList PhotoUploadDAO::getPhotoArray()
{
    QStringList assets;
    dao::onUserDatabase(false, [&](sql::Database& database) {
        return database.query(QStringLiteral("select * from photoupload"), {}, [&](const sql::Row& row) {
            const QString asset = row.text("assetstr");
            if (!asset.isNull()) {
                assets.append(asset);
            }
            return true;
        });
    });
    return assets;
}

QString PhotoUploadDAO::getPhotoSerialize()
{
    QVariantMap object;
    const QMap<QString, int> photos = getPhotoList(true);
    for (auto it = photos.begin(); it != photos.end(); ++it) {
        object.insert(it.key(), it.value());
    }
    return QString::fromUtf8(platform::writeJson(object).valueOr(QByteArrayLiteral("{}")));
}

void PhotoUploadDAO::setPhotoSerialize(const QString& json)
{
    if (json.isEmpty()) {
        return;
    }
    const auto parsed = platform::parseJson(json.toUtf8());
    // Anything but a JSON object restores nothing.
    const QVariantMap photos = parsed && parsed->typeId() == QMetaType::QVariantMap ? parsed->toMap() : QVariantMap();
    DBHandler::beginDeferredTransaction();
    for (auto it = photos.begin(); it != photos.end(); ++it) {
        const QString asset = it.key().contains(prefix()) ? it.key() : prefix() + it.key();
        insert(asset, it.value().toInt());
    }
    DBHandler::commit();
}

int PhotoUploadDAO::getPhotoCount()
{
    return dao::onUserDatabase(0, [&](sql::Database& database) {
        int count = 0;
        database.query(QStringLiteral("select count(*) from photoupload"), {}, [&](const sql::Row& row) {
            count = row.firstValue().toInt();
            return false;
        });
        return count;
    });
}

bool PhotoUploadDAO::deleteWithPhotoArray(const QStringList& assetStrs)
{
    if (assetStrs.isEmpty()) {
        return false;
    }
    sql::Values values;
    for (const QString& asset : assetStrs) {
        values.push_back(sql::text(asset.isNull() ? QLatin1String("") : asset));
    }
    return executeOnUser(
        QStringLiteral("delete from photoupload where assetstr in (%1)").arg(dao::marks(values.size())), values);
}

bool PhotoUploadDAO::deleteWithPhotoUrl(const QString& assetStr)
{
    if (assetStr.isEmpty()) {
        return false;
    }
    return executeOnUser(QStringLiteral("delete from photoupload where assetstr=?"), {sql::text(assetStr)});
}

bool PhotoUploadDAO::deleteWithPhotoID(int id)
{
    return executeOnUser(QStringLiteral("delete from photoupload where id=?"), {sql::integer(id)});
}
