#pragma once
/// The store of a tag page: the tag's kept first page, and its pages of 30 from the service.

#include "core/feed/base_data_store.h"

#include <QString>

class TagDataStore : public BaseDataStore {
public:
    std::optional<Videos> loadDataFromDB() override;
    void refreshDataIsFirstPage(bool firstPage) override;

    const QString& tagId() const { return tagId_; }
    void setTagId(const QString& tagId) { tagId_ = tagId; }
    int start() const { return start_; }

private:
    QString tagId_;
    int start_ = 0;
};
