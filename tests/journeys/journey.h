#pragma once
/// One journey's world: a display, the local service, the app on them, and what a person checks by eye.

#include "support/desktop/desktop.h"
#include "support/desktop/programs.h"

#include <QImage>

#include <QPoint>
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

namespace journeys {

class Journey {
public:
    Journey();

    /// Starts the app (with an album of `photos` on the first launch) and waits until it shows a screen.
    ::testing::AssertionResult launch(int photos = 12);
    /// Ends the app as closing its window does; true when it ended in good order (status 0).
    bool quit();

    QImage shot(const QString& keepAs = {});
    void tap(QPoint point);
    void type(const QString& text) { desktop.type(text); }

    /// Waits, looking at the window, until `seen` holds for a screenshot.
    bool waitForScreen(const std::function<bool(const QImage&)>& seen, std::chrono::milliseconds limit);
    /// Waits until the service has seen `count` requests of `path`.
    bool waitForRequests(const QString& path, int count, std::chrono::milliseconds limit);

    Desktop desktop;
    LocalService service;
    std::unique_ptr<ReelixApp> app;
    unsigned long window = 0;

private:
    testsupport::TemporaryFolder data_;
    testsupport::TemporaryFolder album_;
    bool albumMade_ = false;
};

} // namespace journeys
