#include "platform/ui/rounded_clip.h"

#include "platform/runtime/log.h"
#include "platform/ui/screen.h"

#include <QQmlComponent>
#include <QSGGeometryNode>
#include <QSGTextureMaterial>
#include <QSGTextureProvider>

#include <cmath>
#include <vector>

namespace ui {

namespace {
constexpr int CornerSegments = 10; // straight pieces per quarter circle
// The source draws one point of itself (a source without size renders nothing), hidden under the clip.
const char* const SourceComponent =
    "import QtQuick\nShaderEffectSource { hideSource: true; live: true; width: 1; height: 1 }\n";
} // namespace

RoundedClip::RoundedClip(QQuickItem* parent, QQuickItem* content) : QQuickItem(parent), content_(content)
{
    setFlag(ItemHasContents);
    Screen* screen = Screen::main();
    if (!screen) {
        return;
    }
    QQmlComponent& component = screen->qmlComponent(SourceComponent);
    sourceObject_ = component.create();
    source_ = qobject_cast<QQuickItem*>(sourceObject_);
    if (!source_) {
        platform::logError("ui", QStringLiteral("rounded clipping is not available: %1").arg(component.errorString()));
        return;
    }
    source_->setParentItem(this);
    source_->setZ(-1); // its own one-point drawing lies under the clip's
    source_->setProperty("sourceItem", QVariant::fromValue<QQuickItem*>(content));
}

RoundedClip::~RoundedClip()
{
    if (source_) {
        source_->setProperty("sourceItem", QVariant::fromValue<QQuickItem*>(nullptr));
        source_->setParentItem(nullptr);
    }
    delete sourceObject_;
}

void RoundedClip::setShape(const QRectF& sourceRect, double radius)
{
    if (source_) {
        // One point of its own, covered by the clip; it renders the content at full sharpness for this clip.
        const double scale = displayScale();
        source_->setProperty("sourceRect", sourceRect);
        source_->setPosition(QPointF(sourceRect.width() / 2, sourceRect.height() / 2));
        source_->setProperty("textureSize", QSize(int(std::ceil(sourceRect.width() * scale)),
                                                  int(std::ceil(sourceRect.height() * scale))));
    }
    radius_ = radius;
    update();
}

QSGNode* RoundedClip::updatePaintNode(QSGNode* old, UpdatePaintNodeData*)
{
    QSGTextureProvider* provider = source_ ? source_->textureProvider() : nullptr;
    QSGTexture* texture = provider ? provider->texture() : nullptr;
    if (provider && !connected_) {
        connected_ = true;
        QObject::connect(provider, &QSGTextureProvider::textureChanged, this, &QQuickItem::update,
                         Qt::QueuedConnection);
    }
    if (!texture || width() <= 0 || height() <= 0) {
        delete old;
        return nullptr;
    }
    auto* node = static_cast<QSGGeometryNode*>(old);
    if (!node) {
        node = new QSGGeometryNode;
        auto* material = new QSGTextureMaterial;
        material->setFiltering(QSGTexture::Linear);
        node->setMaterial(material);
        node->setFlag(QSGNode::OwnsMaterial);
    }
    static_cast<QSGTextureMaterial*>(node->material())->setTexture(texture);
    // Triangles from the centre to each piece of the outline through the four rounded corners.
    const double w = width(), h = height();
    const double r = std::min({radius_, w / 2, h / 2});
    std::vector<QPointF> outline;
    const QPointF centres[4] = {{w - r, r}, {w - r, h - r}, {r, h - r}, {r, r}};
    for (int corner = 0; corner < 4; ++corner) {
        for (int s = 0; s <= CornerSegments; ++s) {
            const double a = (-90 + corner * 90 + 90.0 * s / CornerSegments) * M_PI / 180;
            outline.emplace_back(centres[corner].x() + r * std::cos(a), centres[corner].y() + r * std::sin(a));
        }
    }
    const int pieces = int(outline.size());
    auto* geometry = new QSGGeometry(QSGGeometry::defaultAttributes_TexturedPoint2D(), pieces * 3);
    geometry->setDrawingMode(QSGGeometry::DrawTriangles);
    QSGGeometry::TexturedPoint2D* v = geometry->vertexDataAsTexturedPoint2D();
    const QRectF sub = texture->normalizedTextureSubRect();
    auto put = [&](int i, QPointF p) {
        v[i].set(float(p.x()), float(p.y()), float(sub.x() + sub.width() * p.x() / w),
                 float(sub.y() + sub.height() * p.y() / h));
    };
    for (int i = 0; i < pieces; ++i) {
        put(3 * i, QPointF(w / 2, h / 2));
        put(3 * i + 1, outline[std::size_t(i)]);
        put(3 * i + 2, outline[std::size_t((i + 1) % pieces)]);
    }
    node->setGeometry(geometry);
    node->setFlag(QSGNode::OwnsGeometry);
    node->markDirty(QSGNode::DirtyGeometry | QSGNode::DirtyMaterial);
    return node;
}

} // namespace ui
