#pragma once
/// A list on the service that shrinks, grows and empties between a screen's kept page, its first page and a pull, and
/// what the screen's table then shows.

#include "core/feed/feed_world.h"
#include "devservice/core/faults.h"
#include "devservice/core/journal.h"
#include "screens/feed/dynamic_view_cell.h"
#include "screens/feed/video_detail_view.h"

#include "platform/ui/label.h"
#include "platform/ui/table_view.h"
#include "support/ui_driver.h"

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <memory>
#include <string>

/// Names a video after its id, so that a row shows which video it holds.
inline QString nameAfterItsId(devservice::cloud::Cloud& cloud, const QString& id)
{
    cloud.run("UPDATE cloud_videos SET description = 'video ' || video_id WHERE video_id = ?", {id.toLongLong()});
    return QStringLiteral("video ") + id;
}

/// Leaves the oldest `count` videos on the service; the name the newest of them has, or none.
inline QString keepOnlyOldest(devservice::cloud::Cloud& cloud, int count)
{
    cloud.run("UPDATE cloud_videos SET deleted = 1 WHERE video_id NOT IN"
              " (SELECT video_id FROM cloud_videos WHERE deleted = 0 ORDER BY video_id LIMIT ?)",
              {std::int64_t(count)});
    const auto rows = cloud.run("SELECT MAX(video_id) FROM cloud_videos WHERE deleted = 0");
    return count == 0 ? QString() : QStringLiteral("video %1").arg(devservice::cloud::integer(rows.at(0)[0]));
}

/// The description the table's first row shows; empty when it shows none.
inline QString firstRowTitle(ui::TableView& table)
{
    auto* cell = dynamic_cast<DynamicViewCell*>(table.cellForRow({0, 0}));
    ui::Label* desc = cell ? cell->videoDetailView()->descLabel() : nullptr;
    return desc ? desc->text() : QString();
}

/// Pulls the list down until the screen asks `path` again, with the answer slow enough that the header has pushed
/// the rows down when it comes, then lets the header's return run out.
inline void pullAndWait(testsupport::UiDriver& driver, devservice::Faults& faults, devservice::Journal& journal,
                        const std::string& path, const std::function<bool()>& reloading)
{
    faults.add({.path = path, .delay = std::chrono::milliseconds(700)});
    const std::size_t before = journal.count(path);
    const auto asked = [&] { return reloading() || journal.count(path) > before; };
    for (int attempt = 0; attempt < 3 && !asked(); ++attempt) { // a loaded machine may lose a drag's moves
        driver.drag({160, 150}, {160, 500}, 30, std::chrono::milliseconds(600), std::chrono::milliseconds(200));
        driver.settle();
    }
    WAIT_UNTIL(journal.count(path) > before && !reloading());
    driver.advance(std::chrono::milliseconds(800)); // the header's inset runs back while the list lays out
    driver.settle();
}

/// Counts, on every scroll of the table, the rows it has laid out that its data no longer holds.
inline std::shared_ptr<int> countRowsLaidOutPastTheData(ui::TableView& table, std::function<std::size_t()> rows)
{
    auto stale = std::make_shared<int>(0);
    table.onScroll = [&table, rows = std::move(rows), stale, scrolled = std::move(table.onScroll)] {
        for (const ui::IndexPath& shown : table.indexPathsForVisibleRows()) {
            *stale += std::size_t(shown.row()) >= rows() ? 1 : 0;
        }
        if (scrolled) {
            scrolled();
        }
    };
    return stale;
}

/// Whether the table shows exactly `rows` rows with `title` on the first.
inline void expectRows(ui::TableView& table, int rows, const QString& title)
{
    EXPECT_EQ(table.numberOfRows(0), rows);
    EXPECT_EQ(firstRowTitle(table), title);
}
