#include "screens/creation/image_picked_view_controller.h"

#include "screens/creation/creation_log.h"
#include "screens/creation/image_picker_manage.h"
#include "screens/creation/jx_vista_photo_browser.h"

#include "core/creation/creation_notifications.h"
#include "core/creation/image_picked_model.h"
#include "core/creation/video_model_additions.h"
#include "core/data/image_file_model.h"
#include "core/service/zq_settings.h"
#include "core/transfer/image_file_diff_manage.h"
#include "core/util/localized_string.h"
#include "screens/common/guide_bubble_view.h"
#include "screens/common/view_additions.h"
#include "screens/common/zq_styles.h"

#include "platform/device/application.h"
#include "platform/device/photo_library.h"
#include "platform/runtime/notification_center.h"
#include "platform/ui/animation.h"
#include "platform/ui/button.h"
#include "platform/ui/gesture_recognizer.h"
#include "platform/ui/image_view.h"
#include "platform/ui/label.h"
#include "platform/ui/navigation_controller.h"
#include "platform/ui/window.h"

#include <algorithm>
#include <cmath>

namespace {

constexpr double SlideDuration = 0.14;
constexpr double CollapseDuration = 0.25;
constexpr double MaskFade = 0.14;
constexpr double MaskAlpha = 0.65;
constexpr double SwipeThreshold = 5;
constexpr double GuideRise = 15;
constexpr double GuideBounce = 0.8;

const ui::Color Violet = ui::Color::hex(QStringLiteral("#ac83ed"));

int indexIn(const std::vector<std::shared_ptr<ImagePickedModel>>& list, const ImagePickedModel& model)
{
    const auto it = std::find_if(list.begin(), list.end(), [&](const auto& m) { return m->isEqual(model); });
    return it == list.end() ? -1 : int(it - list.begin());
}

} // namespace

// ---- Toolbar ------------------------------------------------------------------------------------------------

ImagePickedToolBar::ImagePickedToolBar(const ui::Rect& frame) : View(frame)
{
    setBackgroundColor(ui::Color::clear());
    pickedLabel_ = add<ui::Label>();
    pickedLabel_->setTextColor(ui::Color::white());
    pickedLabel_->setFont(ui::Font::system(14));
    pickedLabel_->setText(QStringLiteral("0"));
    limitLabel_ = add<ui::Label>();
    limitLabel_->setTextColor(ui::Color::hex(QStringLiteral("#646478")));
    limitLabel_->setFont(ui::Font::system(14));
    setLimit(ImagePickerManage::sharedImagePickerManage().imagePickedLimit());
    arrow_ = add<ui::ImageView>(ui::Image::named(QStringLiteral("imagepicked_arrow_invalid.png")));

    editButton_ = add<ui::Button>(ui::Rect(0, 0, 59, 26));
    editButton_->setBorder(1, ui::Color::hex(QStringLiteral("#21212d")));
    editButton_->setCornerRadius(5);
    editButton_->setClipsToBounds(true);
    editButton_->setFont(ui::Font::system(14));
    editButton_->setTitle(QStringLiteral("编辑"));
    editButton_->setTitle(QStringLiteral("完成"), ui::StateSelected);
    editButton_->setTitleColor(ui::Color::white());
    editButton_->setTitleColor(Violet, ui::StateSelected);
    editButton_->setTitleColor(Violet, ui::StateHighlighted);
    editButton_->setBackgroundImage(imageFromColor(ui::Color::hex(QStringLiteral("#2b2b38")), {59, 26}));
    editButton_->setBackgroundImage(imageFromColor(ui::Color::hex(QStringLiteral("#21212d")), {59, 26}),
                                    ui::StateSelected);
    editButton_->setBackgroundImage(imageFromColor(ui::Color::hex(QStringLiteral("#21212d")), {59, 26}),
                                    ui::StateHighlighted);
    editButton_->addAction(
        ui::ControlEvent::TouchDown,
        [this](ui::Control&) {
            if (editingBlock) {
                editButton_->setSelected(!editButton_->isSelected());
                editingBlock();
            }
        },
        this);
    addGestureRecognizer(std::make_unique<ui::TapGestureRecognizer>([this](ui::GestureRecognizer&) {
        if (expandedBlock) {
            expandedBlock();
        }
    }));
    layoutSubviews();
}

void ImagePickedToolBar::setImagePickedCount(unsigned count)
{
    count_ = count;
    pickedLabel_->setText(QString::number(count));
    updateArrowImage();
    layoutSubviews();
}

void ImagePickedToolBar::setLimit(int limit)
{
    limitLabel_->setText(QStringLiteral("/%1").arg(limit));
    layoutSubviews();
}

void ImagePickedToolBar::updateArrowImage()
{
    arrow_->setImage(ui::Image::named(count_ > 5 || expanded_ ? QStringLiteral("imagepicked_arrow.png")
                                                              : QStringLiteral("imagepicked_arrow_invalid.png")));
}

void ImagePickedToolBar::setExpanded(bool expanded)
{
    expanded_ = expanded;
    updateArrowImage();
    ui::animate(
        CollapseDuration, [this] { arrow_->setTransform(ui::Transform::rotation(expanded_ ? M_PI : 2 * M_PI)); },
        [self = ui::Weak<ImagePickedToolBar>(this)](bool) {
            auto* bar = self.get(); // the turn may end after the bar has gone
            if (bar && bar->count_ <= 5) {
                bar->arrow_->setImage(ui::Image::named(QStringLiteral("imagepicked_arrow_invalid.png")));
            }
        });
}

void ImagePickedToolBar::setEditing(bool editing)
{
    editing_ = editing;
    editButton_->setSelected(editing);
}

void ImagePickedToolBar::layoutSubviews()
{
    if (!editButton_) {
        return; // still being built
    }
    const double h = bounds().height();
    pickedLabel_->sizeToFit();
    setLeft(pickedLabel_, 4);
    setCenterY(pickedLabel_, h / 2);
    limitLabel_->sizeToFit();
    setLeft(limitLabel_, right(pickedLabel_));
    setCenterY(limitLabel_, h / 2);
    arrow_->setCenter({bounds().width() / 2, h / 2});
    setRight(editButton_, bounds().width() - 4);
    setCenterY(editButton_, h / 2);
}

// ---- Cell ---------------------------------------------------------------------------------------------------

ImagePickedCell::ImagePickedCell() : CollectionViewCell(QString::fromLatin1(Identifier))
{
    image_ = contentView()->add<ui::ImageView>();
    image_->setBackgroundColor(ui::Color::hex(QStringLiteral("#343444")));
    image_->setContentMode(ui::ContentMode::ScaleAspectFill);
    image_->setClipsToBounds(true);
    badge_ = contentView()->add<ui::ImageView>(ui::Image::named(QStringLiteral("imagepicked_delete_button_normal")));
    badge_->setHidden(true);
    badge_->setUserInteractionEnabled(false);
    addGestureRecognizer(std::make_unique<ui::TapGestureRecognizer>([this](ui::GestureRecognizer&) { tapped(); }));
}

void ImagePickedCell::layoutSubviews()
{
    CollectionViewCell::layoutSubviews();
    image_->setFrame(contentView()->bounds());
    const ui::Size badge = badge_->image().size();
    badge_->setFrame({bounds().width() - badge.width - 2, 2, badge.width, badge.height});
}

void ImagePickedCell::prepareForReuse()
{
    thumbnail_ = {};
    model_.reset();
    image_->setImage({});
}

void ImagePickedCell::setModel(std::shared_ptr<ImagePickedModel> model)
{
    model_ = std::move(model);
    image_->setImage({});
    // Replacing the connection drops a late answer meant for the photo this cell showed before.
    thumbnail_ = model_
                     ? model_->thumbnailWithCompletionBlock([this](const ui::Image& image) { image_->setImage(image); })
                     : platform::Connection();
}

void ImagePickedCell::setEditing(bool editing)
{
    editing_ = editing;
    badge_->setHidden(!editing);
}

void ImagePickedCell::tapped()
{
    if (!model_) {
        return;
    }
    const auto model = model_;
    if (editing_) {
        platform::NotificationCenter::defaultCenter().post(QString::fromLatin1(ZQImagePickedNotification),
                                                           QVariant::fromValue(model));
        return;
    }
    creationlog::countWhenLoggedIn(QStringLiteral("ImagePickedBrowse"));
    platform::NotificationCenter::defaultCenter().post(QString::fromLatin1(ZQImagePickedBrowseNotification),
                                                       QVariant::fromValue(model));
}

// ---- Layout -------------------------------------------------------------------------------------------------

double ImagePickedFlowLayout::itemSide()
{
    return (ZQStyles::screenWidth() - 24) / ImagePickedViewController::PerRow;
}

std::unique_ptr<ui::FlowLayout> ImagePickedFlowLayout::make(bool horizontal)
{
    auto layout = std::make_unique<ui::FlowLayout>();
    const double side = itemSide();
    layout->itemSize = {side, side};
    layout->sectionInset = {0, ImagePickedViewController::Spacing, 0, ImagePickedViewController::Spacing};
    layout->minimumInteritemSpacing = ImagePickedViewController::Spacing;
    layout->minimumLineSpacing = ImagePickedViewController::Spacing;
    layout->scrollDirection = horizontal ? ui::ScrollDirection::Horizontal : ui::ScrollDirection::Vertical;
    return layout;
}

// ---- The strip ----------------------------------------------------------------------------------------------

ImagePickedViewController::ImagePickedViewController(std::shared_ptr<VideoModel> videoModel)
    : videoModel_(std::move(videoModel)), pickedImages_(VideoModelAdditions::pickedImages(*videoModel_))
{}

ImagePickedViewController::~ImagePickedViewController()
{
    observers_.clear();
    if (mask_ && !maskHolder_) {
        (void)mask_->removeFromSuperview();
    }
    if (collection_) {
        collection_->setDataSource(nullptr);
        collection_->setDelegate(nullptr);
    }
}

double ImagePickedViewController::hostHeight() const
{
    const ui::View* panel = const_cast<ImagePickedViewController*>(this)->view();
    return panel->superview() ? panel->superview()->bounds().height() : ZQStyles::screenHeight();
}

double ImagePickedViewController::initialHeight() const
{
    return ImagePickedFlowLayout::itemSide() + ImagePickedToolBar::Height + BottomMargin;
}

double ImagePickedViewController::actualHeight() const
{
    const int n = int(pickedImages_.size());
    const int rows = std::max(1, (n + PerRow - 1) / PerRow);
    const double side = ImagePickedFlowLayout::itemSide();
    return side * rows + (rows - 1) * Spacing + ImagePickedToolBar::Height + BottomMargin;
}

void ImagePickedViewController::loadView()
{
    auto panel = std::make_unique<ui::View>(ui::Rect(0, 0, ZQStyles::screenWidth(), initialHeight()));
    panel->setBackgroundColor(ui::Color::hex(QStringLiteral("#2b2b38")));
    ui::Shadow shadow;
    shadow.color = ui::Color::black();
    shadow.offset = {0, -2};
    shadow.opacity = 0.9;
    panel->setShadow(shadow);
    setView(std::move(panel));
}

void ImagePickedViewController::viewDidLoad()
{
    ui::View* panel = view();
    toolBar_ = panel->add<ImagePickedToolBar>(ui::Rect(0, 0, panel->bounds().width(), ImagePickedToolBar::Height));
    toolBar_->setImagePickedCount(unsigned(pickedImages_.size()));
    toolBar_->expandedBlock = [this] { setExpanded(!expanded_); };
    toolBar_->editingBlock = [this] { setEditing(!editing_); };

    const double side = ImagePickedFlowLayout::itemSide();
    collection_ = panel->add<ui::CollectionView>(ui::Rect(0, ImagePickedToolBar::Height, panel->bounds().width(), side),
                                                 ImagePickedFlowLayout::make(true));
    collection_->setBackgroundColor(ui::Color::clear());
    collection_->setShowsHorizontalScrollIndicator(false);
    collection_->setShowsVerticalScrollIndicator(false);
    collection_->setScrollsToTop(false);
    collection_->setAllowsSelection(false);
    collection_->setDataSource(this);
    collection_->setDelegate(this);

    registerNotifications();
    addGestures();
    lookUpPhones();
}

void ImagePickedViewController::viewWillAppear(bool animated)
{
    ViewController::viewWillAppear(animated);
    if (!pickedImages_.empty() && !expanded_) {
        setFrameNotifying({0, hostHeight() - initialHeight(), view()->bounds().width(), initialHeight()});
        toolBar_->setImagePickedCount(unsigned(pickedImages_.size()));
        applyLayout(false);
    } else if (pickedImages_.empty()) {
        setFrameNotifying({0, hostHeight(), view()->bounds().width(), initialHeight()});
    }
    if (expanded_ && mask_ && mask_->superview()) {
        mask_->superview()->bringSubviewToFront(mask_);
    }
}

void ImagePickedViewController::registerNotifications()
{
    auto& center = platform::NotificationCenter::defaultCenter();
    observers_.push_back(center.addObserver(QString::fromLatin1(ZQImagePickedBrowseNotification),
                                            [this](const platform::Notification& note) {
                                                if (auto model = note.object.value<ImagePickedPointer>()) {
                                                    browse(*model);
                                                }
                                            }));
    observers_.push_back(
        center.addObserver(QString::fromLatin1(kZQImageFileDiffChangeNotification),
                           [this](const platform::Notification& note) { cloudFilesChanged(note.userInfo); }));
    observers_.push_back(center.addObserver(QString::fromLatin1(platform::kPhotoLibraryChangedNotification),
                                            [this](const platform::Notification&) { assetsLibraryChanged_ = true; }));
    observers_.push_back(center.addObserver(QString::fromLatin1(platform::kApplicationWillEnterForegroundNotification),
                                            [this](const platform::Notification&) {
                                                if (assetsLibraryChanged_) {
                                                    rebuild();
                                                }
                                            }));
    observers_.push_back(
        ImagePickerManage::sharedImagePickerManage().observeLimit([this](int limit) { toolBar_->setLimit(limit); }));
}

void ImagePickedViewController::addGestures()
{
    auto pan = std::make_unique<ui::PanGestureRecognizer>([this](ui::GestureRecognizer& gesture) {
        auto& drag = static_cast<ui::PanGestureRecognizer&>(gesture);
        if (drag.state() != ui::GestureState::Began && drag.state() != ui::GestureState::Changed) {
            return;
        }
        const double dy = drag.translation(view()).y;
        if (dy < -SwipeThreshold && !expanded_) {
            setExpanded(true);
        } else if (dy > SwipeThreshold && expanded_) {
            setExpanded(false);
        }
    });
    view()->addGestureRecognizer(std::move(pan));
    view()->addGestureRecognizer(std::make_unique<ui::LongPressGestureRecognizer>([this](ui::GestureRecognizer& press) {
        if (press.state() == ui::GestureState::Began && !editing_) {
            setEditing(true);
        }
    }));
}

void ImagePickedViewController::lookUpPhones()
{
    // Every picked phone photo is looked up now, so a deleted one is known before its cell is ever shown.
    lookups_.clear();
    for (const auto& model : pickedImages_) {
        if (auto asset = model->gridAsset()) {
            lookups_.push_back(asset->thumbnaillWithCompletion([](const ui::Image&) {}));
        }
    }
}

int ImagePickedViewController::numberOfItems(ui::CollectionView&, int)
{
    return int(pickedImages_.size());
}

std::unique_ptr<ui::CollectionViewCell> ImagePickedViewController::cellForItem(ui::CollectionView& view,
                                                                               const ui::IndexPath& indexPath)
{
    std::unique_ptr<ui::CollectionViewCell> reused =
        view.dequeueReusableCell(QString::fromLatin1(ImagePickedCell::Identifier));
    std::unique_ptr<ImagePickedCell> cell(static_cast<ImagePickedCell*>(reused.release()));
    if (!cell) {
        cell = std::make_unique<ImagePickedCell>();
    }
    if (indexPath.item >= 0 && indexPath.item < int(pickedImages_.size())) {
        cell->setModel(pickedImages_[std::size_t(indexPath.item)]);
    }
    cell->setEditing(editing_);
    return cell;
}

bool ImagePickedViewController::hasImageDeleted() const
{
    return std::none_of(pickedImages_.begin(), pickedImages_.end(), [](const auto& m) { return m->isDeleted(); });
}

void ImagePickedViewController::handlePicked(const std::shared_ptr<ImagePickedModel>& model)
{
    if (!model) {
        return;
    }
    const int index = indexIn(pickedImages_, *model);
    const bool pickedInModel = VideoModelAdditions::imageIsPicked(*videoModel_, *model);
    if (index < 0 && pickedInModel) {
        pickedImages_.insert(pickedImages_.begin(), model);
        ui::Weak<ImagePickedViewController> self(this); // the insertion may end after the screen is gone
        collection_->performBatchUpdates(
            [this] {
                collection_->insertItems({{0, 0}});
            },
            [self](bool) {
                if (auto* strip = self.get()) {
                    strip->showGuideView();
                }
            });
        animateInsertedItem();
        toolBar_->setImagePickedCount(unsigned(pickedImages_.size()));
        if (pickedImages_.size() == 1) {
            applyLayout(false);
            moveTo(hostHeight() - initialHeight(), SlideDuration);
        } else if (expanded_) {
            applyLayout(true);
            moveTo(hostHeight() - actualHeight(), SlideDuration, [this] { addMask(); });
        }
    } else if (index >= 0 && !pickedInModel) {
        pickedImages_.erase(pickedImages_.begin() + index);
        collection_->performBatchUpdates([this, index] { collection_->deleteItems({{0, index}}); });
        toolBar_->setImagePickedCount(unsigned(pickedImages_.size()));
        if (pickedImages_.empty()) {
            setEditing(false);
            if (expanded_) {
                expanded_ = false;
                toolBar_->setExpanded(false);
                applyLayout(false);
                removeMask();
            }
            moveTo(hostHeight(), SlideDuration);
        } else if (expanded_) {
            applyLayout(true);
            moveTo(hostHeight() - actualHeight(), CollapseDuration, [this] { addMask(); });
        }
    }
}

void ImagePickedViewController::animateInsertedItem()
{
    // The new photo swings in from a flattened, smaller shape (the phone's turn about the horizontal axis).
    collection_->layoutIfNeeded();
    if (auto* cell = collection_->cellForItem({0, 0})) {
        cell->setTransform(ui::Transform::scale(0.8, 0.01));
        ui::animate(SlideDuration, [cell] { cell->setTransform(ui::Transform::identity()); });
    }
}

void ImagePickedViewController::setExpanded(bool expanded)
{
    if (onlyOneRow() && !expanded_) {
        return;
    }
    expanded_ = expanded;
    toolBar_->setExpanded(expanded);
    if (expanded) {
        applyLayout(true);
        moveTo(hostHeight() - actualHeight(), SlideDuration, [this] { addMask(); });
        return;
    }
    if (editing_) {
        setEditing(false);
    }
    applyLayout(false);
    removeMask();
    moveTo(hostHeight() - initialHeight(), CollapseDuration);
}

void ImagePickedViewController::setEditing(bool editing)
{
    editing_ = editing;
    toolBar_->setEditing(editing);
    if (editing && !expanded_) {
        setExpanded(true);
    } else if (!editing && expanded_) {
        setExpanded(false);
    }
    for (auto* cell : collection_->visibleCells()) {
        if (auto* picked = dynamic_cast<ImagePickedCell*>(cell)) {
            picked->setEditing(editing_);
        }
    }
    collection_->reloadData();
    if (editing_) {
        addMask();
    } else {
        removeMask();
    }
}

void ImagePickedViewController::applyLayout(bool expanded)
{
    const double side = ImagePickedFlowLayout::itemSide();
    const double height = expanded ? actualHeight() - ImagePickedToolBar::Height - BottomMargin : side;
    collection_->setLayout(ImagePickedFlowLayout::make(!expanded));
    collection_->setFrame({0, ImagePickedToolBar::Height, view()->bounds().width(), height});
    collection_->reloadData();
}

void ImagePickedViewController::setFrameNotifying(const ui::Rect& frame)
{
    view()->setFrame(frame);
    if (onFrameChange) {
        onFrameChange(frame);
    }
    if (mask_) {
        mask_->setFrame({0, 0, frame.width(), frame.y()});
    }
}

void ImagePickedViewController::moveTo(double top, double duration, std::function<void()> completion)
{
    const double height = top >= hostHeight() ? initialHeight() : hostHeight() - top;
    const ui::Rect target{0, top, view()->bounds().width(), height};
    ui::Weak<ImagePickedViewController> self(this); // the slide may end after the screen is gone
    ui::animate(
        duration, [this, target] { setFrameNotifying(target); },
        [self, completion = std::move(completion)](bool) {
            if (self && completion) {
                completion();
            }
        });
}

void ImagePickedViewController::addMask()
{
    if (!mask_) {
        auto mask = std::make_unique<ui::View>();
        mask->setBackgroundColor(ui::Color::black(MaskAlpha));
        mask->addGestureRecognizer(std::make_unique<ui::TapGestureRecognizer>([this](ui::GestureRecognizer&) {
            if (expanded_) {
                setExpanded(false);
            }
            if (editing_) {
                setEditing(false);
            }
        }));
        mask_ = mask.get();
        maskHolder_ = std::move(mask);
    }
    ui::Window* window = view()->window();
    if (maskHolder_ && window) {
        // Over everything above the panel, the navigation bar included.
        maskHolder_->setAlpha(0);
        window->addSubview(std::move(maskHolder_));
        ui::animate(MaskFade, [this] { mask_->setAlpha(1); });
    }
    const ui::Point top = view()->convertPoint({0, 0}, nullptr);
    mask_->setFrame({0, 0, view()->bounds().width(), top.y});
}

void ImagePickedViewController::removeMask()
{
    if (!mask_) {
        return;
    }
    if (!expanded_ && !editing_ && !maskHolder_) {
        maskHolder_ = mask_->removeFromSuperview();
    }
    const ui::Point top = view()->convertPoint({0, 0}, nullptr);
    mask_->setFrame({0, 0, view()->bounds().width(), top.y});
}

void ImagePickedViewController::showGuideView()
{
    if (ZQSettings::isImagePickerGuideShowed() || onlyOneRow()) {
        return;
    }
    auto* navigation = navigationController();
    if (!navigation || navigation->viewControllers().size() != 1 || !view()->superview()) {
        return;
    }
    const ui::Point top = view()->convertPoint({view()->bounds().width() / 2, 0}, nullptr);
    guideBubbleView_ = std::make_unique<GuideBubbleView>(localizedString(QStringLiteral("ImagePicker_Guide")),
                                                         ui::Point{top.x, top.y - GuideRise});
    guideBubbleView_->show();
    ui::Weak<ui::View> weak(guideBubbleView_.get());
    const ui::Point rest = guideBubbleView_->center();
    auto bounce = std::make_shared<std::function<void(int)>>();
    // The step holds itself only weakly; the running animation's completions keep it alive.
    *bounce = [weak, rest, self = std::weak_ptr<std::function<void(int)>>(bounce)](int left) {
        auto* bubbleView = weak.get();
        auto bounce = self.lock();
        if (!bubbleView || !bounce || left == 0) {
            return;
        }
        ui::animate(
            GuideBounce / 2,
            [bubbleView, rest] {
                bubbleView->setCenter({rest.x, rest.y + GuideRise});
            },
            [weak, rest, bounce, left](bool) {
                if (auto* again = weak.get()) {
                    ui::animate(
                        GuideBounce / 2, [again, rest] { again->setCenter(rest); },
                        [bounce, left](bool) { (*bounce)(left - 1); });
                }
            });
    };
    (*bounce)(3);
    ZQSettings::setImagePickerGuideShowed(true);
}

void ImagePickedViewController::browse(const ImagePickedModel& model)
{
    const int index = std::max(0, indexIn(pickedImages_, model));
    auto browser = std::make_unique<JXVistaPhotoBrowser>(
        pickedImages_, index, [this](JXVistaPhotoBrowser& shown, const ImagePickedModel& photo) {
            shown.setImagePicked(indexIn(pickedImages_, photo) >= 0);
        });
    if (expanded_ && mask_ && mask_->superview()) {
        mask_->superview()->sendSubviewToBack(mask_);
    }
    if (auto* navigation = navigationController()) {
        navigation->pushViewController(std::move(browser), true);
    }
}

void ImagePickedViewController::rebuild()
{
    pickedImages_ = VideoModelAdditions::pickedImages(*videoModel_);
    lookUpPhones();
    collection_->reloadData();
    toolBar_->setImagePickedCount(unsigned(pickedImages_.size()));
    assetsLibraryChanged_ = false;
}

void ImagePickedViewController::cloudFilesChanged(const QVariantMap& userInfo)
{
    const auto models = userInfo.value(QStringLiteral("models")).value<ImageFileList>();
    for (const auto& photo : models) {
        if (photo && photo->isDelete && VideoModelAdditions::indexOfNetImage(*videoModel_, photo->fid) >= 0) {
            rebuild();
            return;
        }
    }
}
