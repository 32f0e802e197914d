#pragma once
/// Internal: clips a view's subviews to its rounded corners by drawing their rendering on a rounded shape.

#include <QQuickItem>

namespace ui {

class RoundedClip final : public QQuickItem {
public:
    /// Renders `content` (hidden from normal drawing) into a texture and shows it inside a rounded rectangle.
    RoundedClip(QQuickItem* parent, QQuickItem* content);
    ~RoundedClip() override;

    void setShape(const QRectF& sourceRect, double radius);

protected:
    QSGNode* updatePaintNode(QSGNode* old, UpdatePaintNodeData* data) override;

private:
    QQuickItem* content_;
    QQuickItem* source_ = nullptr; // a texture source made from the QML component
    QObject* sourceObject_ = nullptr;
    double radius_ = 0;
    bool connected_ = false;
};

} // namespace ui
