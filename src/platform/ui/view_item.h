#pragma once
/// The scene items behind a view (internal to the view layer): the painted item, the transform it carries.

#include <QMatrix4x4>
#include <QQuickPaintedItem>
#include <QQuickTransform>

namespace ui {

class View;

/// Paints the view's background, border and custom drawing; its geometry is set by the view.
class ViewItem final : public QQuickPaintedItem {
public:
    explicit ViewItem(View* view);
    ~ViewItem() override;

    void paint(QPainter* painter) override;
    QSGNode* updatePaintNode(QSGNode* old, UpdatePaintNodeData* data) override;
    View* view() const { return view_; }
    void forget() { view_ = nullptr; }

    /// The view's affine transform about its anchor point.
    void setMatrix(const QMatrix4x4& matrix);
    bool hasMatrix() const { return transform_ != nullptr; }

private:
    class Matrix final : public QQuickTransform {
    public:
        void applyTo(QMatrix4x4* matrix) const override { *matrix *= matrix_; }
        void changed() { update(); }
        QMatrix4x4 matrix_;
        bool installed = false;
    };

    View* view_;
    Matrix* transform_ = nullptr;
    bool fillNode_ = false; // the item's node is a plain rectangle, not the painted image
    bool painted_ = false;  // once the item has painted it keeps painting
};

/// Finds the view behind a scene item, walking up through native items.
View* viewForItem(QQuickItem* item);

} // namespace ui
