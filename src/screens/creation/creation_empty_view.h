#pragma once
/// The empty and error states of the creation screens: the common empty view on the screens' background, with an
/// optional outlined button.

#include "platform/ui/view.h"

#include <QString>

#include <functional>
#include <memory>

std::unique_ptr<ui::View> makeCreationEmptyView(const ui::Rect& frame, const QString& icon, const QString& text,
                                                const QString& buttonTitle = {}, std::function<void()> action = {});
