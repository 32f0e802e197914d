#pragma once
/// The store of a personal page: on the user's own page the local and unfinished tasks before the videos, on
/// another user's page the published videos only; pages of 30 from the service.

#include "core/feed/base_data_store.h"

#include <QString>

class PersonalPageDataStore : public BaseDataStore {
public:
    /// List types of the user's list call.
    static constexpr int OwnList = 0;
    static constexpr int OtherList = 1;

    std::optional<Videos> loadDataFromDB() override;
    void refreshDataIsFirstPage(bool firstPage) override;

    const QString& uk() const { return uk_; }
    void setUk(const QString& uk) { uk_ = uk; }
    /// The server offset of the next page.
    int start() const { return start_; }
    void setStart(int start) { start_ = start; }
    /// The service's count, plus the local tasks on the own page.
    int videoCount() const { return videoCount_; }
    void setVideoCount(int count) { videoCount_ = count; }

private:
    bool isOwnPage() const;

    QString uk_;
    int start_ = 0;
    int videoCount_ = 0;
};
