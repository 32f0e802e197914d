#pragma once
/// The hot grid's items: videos in order, each video id at most once.

#include "platform/ui/collection_view.h"

#include <QSet>
#include <QString>

#include <memory>
#include <vector>

class VideoModel;

class HotViewDataSource final : public ui::CollectionViewDataSource {
public:
    /// Appends the videos whose ids are new, in order; a video without an id is skipped.
    void addData(const std::vector<std::shared_ptr<VideoModel>>& items);
    void clearData();
    std::size_t count() const { return dataArray_.size(); }
    const std::shared_ptr<VideoModel>& operator[](std::size_t index) const { return dataArray_.at(index); }
    const std::vector<std::shared_ptr<VideoModel>>& dataArray() const { return dataArray_; }

    int numberOfItems(ui::CollectionView& view, int section) override;
    std::unique_ptr<ui::CollectionViewCell> cellForItem(ui::CollectionView& view,
                                                        const ui::IndexPath& indexPath) override;

private:
    std::vector<std::shared_ptr<VideoModel>> dataArray_;
    QSet<QString> dataSet_;
};
