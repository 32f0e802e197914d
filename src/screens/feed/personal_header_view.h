#pragma once
/// The head of a personal page: the owner's avatar, name (with an edit mark on the own page) and video count.

#include "platform/ui/view.h"

namespace ui {
class Button;
class ImageView;
class Label;
} // namespace ui

class PersonalHeaderView final : public ui::View {
public:
    static constexpr double Height = 100;
    static constexpr double AvatarSide = 60;

    explicit PersonalHeaderView(const ui::Rect& frame);

    void setUserName(const QString& name);
    void setVideoCount(long long count);

    ui::Button* headerBtn() const { return avatar_; }
    ui::Button* userNameBtn() const { return name_; }
    ui::ImageView* editIcon() const { return edit_; }
    ui::Label* videoCountLabel() const { return count_; }

    void layoutSubviews() override;

private:
    ui::View* avatarHolder_ = nullptr;
    ui::Button* avatar_ = nullptr;
    ui::Button* name_ = nullptr;
    ui::ImageView* edit_ = nullptr;
    ui::Label* count_ = nullptr;
};
