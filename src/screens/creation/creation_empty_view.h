#pragma once
/// The empty and error states of the creation screens: an icon, a text and an optional button in the middle.

#include "platform/ui/view.h"

#include <QString>

#include <functional>
#include <memory>

std::unique_ptr<ui::View> makeCreationEmptyView(const ui::Rect& frame, const QString& icon, const QString& text,
                                                const QString& buttonTitle = {}, std::function<void()> action = {});
