#pragma once
/// Taps for the screen tests of the social kit and the app's share screens. A view that moves or fades takes no
/// touches, longer on a busy machine, so a tap waits until it would reach its view; and its press and release go in
/// one turn, so that a busy machine cannot stretch the touch between them into something else (a long press, a
/// cancel).

#include "platform/ui/screen.h"
#include "platform/ui/view.h"
#include "support/ui_driver.h"
#include "support/wait.h"

#include <QCoreApplication>
#include <QMouseEvent>
#include <QQuickWindow>

#include <gtest/gtest.h>

namespace socialtest {

/// Whether a touch at `point` now lands on `view`, inside it, or on the view behind it that takes the touches
/// it does not take itself (a label on its button).
inline bool reaches(testsupport::UiDriver& driver, ui::Point point, const ui::View* view)
{
    const ui::View* hit = driver.screen().hitTest(point);
    if (!hit) {
        return false;
    }
    if (hit == view || hit->isDescendantOf(view)) {
        return true;
    }
    for (const ui::View* passing = view; passing && passing != hit; passing = passing->superview()) {
        if (passing->isUserInteractionEnabled()) {
            return false;
        }
    }
    return view->isDescendantOf(hit);
}

/// Presses and releases at `point` with nothing in between.
inline void tapAtOnce(testsupport::UiDriver& driver, ui::Point point)
{
    QQuickWindow* window = driver.screen().quickWindow();
    const QPointF local(point.x, point.y);
    for (const QEvent::Type type : {QEvent::MouseButtonPress, QEvent::MouseButtonRelease}) {
        const Qt::MouseButtons held = type == QEvent::MouseButtonPress ? Qt::LeftButton : Qt::NoButton;
        QMouseEvent event(type, local, local, window->mapToGlobal(local), Qt::LeftButton, held, Qt::NoModifier);
        QCoreApplication::sendEvent(window, &event);
    }
    driver.settle();
}

/// Taps the middle of `view` once a touch there would reach it.
inline void tapWhenReachable(testsupport::UiDriver& driver, const ui::View* view)
{
    ASSERT_NE(view, nullptr) << "nothing to tap";
    EXPECT_TRUE(testsupport::waitUntil([&] { return reaches(driver, driver.centerOf(view), view); }))
        << "a touch never reached the view";
    tapAtOnce(driver, driver.centerOf(view));
}

/// Taps `point` once a touch there would reach `view` (a shade behind a panel, say).
inline void tapWhenReachable(testsupport::UiDriver& driver, ui::Point point, const ui::View* view)
{
    ASSERT_NE(view, nullptr) << "nothing to tap";
    EXPECT_TRUE(testsupport::waitUntil([&] { return reaches(driver, point, view); }))
        << "a touch never reached the view";
    tapAtOnce(driver, point);
}

} // namespace socialtest
