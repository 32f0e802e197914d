#pragma once
/// The rows of a personal page: produced and published videos as video rows, every other status as a task row.

#include "screens/feed/dynamic_data_source.h"
#include "screens/feed/personal_page_sketch_cell.h"

/// Hears the retry button of a task row.
class PersonalPageDataSourceDelegate : public virtual ui::Referable {
public:
    virtual ~PersonalPageDataSourceDelegate() = default;
    virtual void retryBtnActionAtIndexPath(const ui::IndexPath& indexPath) = 0;
};

class PersonalPageDataSource final : public DynamicDataSource {
public:
    static constexpr double TaskRowExtra = 40 + 12; // the bar and the gap under the 16:9 picture

    /// Statuses 6 (produced) and 7 (published) are video rows.
    static bool isVideoRow(const VideoModel& entry);

    PersonalPageDataSourceDelegate* cellActionDelegate() const { return cellActionDelegate_.get(); }
    void setCellActionDelegate(PersonalPageDataSourceDelegate* delegate) { cellActionDelegate_ = delegate; }
    /// Where task rows get their covers.
    void setTaskCovers(TaskCoverSource covers) { covers_ = std::move(covers); }

    double heightForRowAtIndexPath(const ui::IndexPath& indexPath) const override;
    std::unique_ptr<ui::TableViewCell> cellForRow(ui::TableView& table, const ui::IndexPath& indexPath) override;

private:
    ui::Weak<PersonalPageDataSourceDelegate> cellActionDelegate_;
    TaskCoverSource covers_;
};
