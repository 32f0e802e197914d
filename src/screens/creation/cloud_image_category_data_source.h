#pragma once
/// The rows of the cloud timeline's two tables, the date column and the photo grid, which show the same day
/// sections; for the grid also the thumbnails, loaded only at rest and cancelled when they scroll away.

#include "platform/ui/image_view.h"
#include "platform/ui/table_view.h"

#include <functional>
#include <map>
#include <memory>
#include <vector>

class ImageFileModel;
class CloudImageCategoryDataSource;

using ImageFileSection = std::vector<std::shared_ptr<ImageFileModel>>;

class CloudImageCategoryDataSourceDelegate : public virtual ui::Referable {
public:
    virtual ~CloudImageCategoryDataSourceDelegate() = default;
    virtual void cloudImageCategoryDataSourceSelectedModel(CloudImageCategoryDataSource& source,
                                                           const std::shared_ptr<ImageFileModel>& photo) = 0;
    /// Whether a list is flinging or the slider is held: network thumbnails then wait.
    virtual bool cloudImageTableViewIsScrolling() = 0;
};

/// One thumbnail of the grid.
class JXCloudImageView final : public ui::ImageView {
public:
    explicit JXCloudImageView(const ui::Rect& frame);
    quint64 fileID = 0;
    bool needReloadImage = false;
    bool selected = false;
    ui::ImageView& overlay() { return *overlay_; }
    /// Whether it shows an image of its own (a thumbnail or the placeholder).
    bool showsImage() const { return !image().isNull(); }

private:
    ui::ImageView* overlay_ = nullptr;
};

class JXCloudTableViewCell final : public ui::TableViewCell {
public:
    explicit JXCloudTableViewCell(const QString& identifier);
    std::vector<JXCloudImageView*> containsView;
};

class CloudImageCategoryDataSource final : public ui::TableViewDataSource {
public:
    enum ModelType : int { DateColumn = 0, PhotoGrid = 1 };
    using ConfigureBlock = std::function<void(JXCloudImageView&, const std::shared_ptr<ImageFileModel>&)>;

    explicit CloudImageCategoryDataSource(ModelType type);
    ~CloudImageCategoryDataSource() override;

    /// Side of a thumbnail: (screen width − 70 − 16) / 3.
    static double thumbnailSide();
    double tableRowHeight() const { return rowHeight_; }

    std::vector<ImageFileSection> fileList;
    ui::Weak<CloudImageCategoryDataSourceDelegate> delegate;
    ConfigureBlock cellConfigureBlock;
    ModelType modelType() const { return type_; }

    int numberOfSections(ui::TableView& table) override;
    int numberOfRows(ui::TableView& table, int section) override;
    std::unique_ptr<ui::TableViewCell> cellForRow(ui::TableView& table, const ui::IndexPath& indexPath) override;
    double heightForRowAtIndexPath(const ui::IndexPath& indexPath) const;

    void loadCellImage(JXCloudTableViewCell& cell, const ui::IndexPath& indexPath, bool isReload);
    void reloadLoadCellImage(ui::TableView& table);
    void cancelInVisibleRequest(const std::vector<ui::TableViewCell*>& cells);
    void cancelAllImageRequest();
    std::size_t pendingRequestCount() const { return imageRequests_.size(); }

private:
    int rowsIn(int section) const;
    void forget(quint64 fid);
    void handleTap(JXCloudImageView& view, ui::Point at);

    ModelType type_;
    double rowHeight_;
    std::map<quint64, unsigned long long> imageRequests_;
    ui::Image placeholder_;
    std::shared_ptr<int> life_ = std::make_shared<int>(0); // thumbnail answers land only while the source lives
};
