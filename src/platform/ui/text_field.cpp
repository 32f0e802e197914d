#include "platform/ui/text_field.h"

#include "platform/runtime/log.h"
#include "platform/runtime/notification_center.h"
#include "platform/ui/screen.h"

#include <QCoreApplication>
#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QPainter>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QRectF>

namespace ui {

namespace {

constexpr double KeyboardDuration = 0.25; // seconds, as the keyboard notifications announce it
constexpr double Padding = 4;             // points between the field's edge and its text

const char* const SingleLineSource = "import QtQuick\nTextInput { selectByMouse: true; clip: true }\n";
const char* const MultiLineSource = "import QtQuick\nTextEdit { selectByMouse: true; wrapMode: TextEdit.Wrap }\n";

int horizontalFlag(TextAlignment alignment)
{
    switch (alignment) {
    case TextAlignment::Center:
        return Qt::AlignHCenter;
    case TextAlignment::Right:
        return Qt::AlignRight;
    case TextAlignment::Left:
    case TextAlignment::Justified:
        break;
    }
    return Qt::AlignLeft;
}

} // namespace

/// Sees every key and input-method event before the text item, so the veto can refuse it.
class TextInput::Filter final : public QObject {
public:
    explicit Filter(TextInput& owner) : owner_(owner) {}
    bool eventFilter(QObject*, QEvent* event) override { return owner_.filterEvent(event); }

private:
    TextInput& owner_;
};

TextInput::TextInput(const Rect& frame, bool multiline) : View(frame), multiline_(multiline)
{
    Screen* screen = Screen::main();
    if (!screen) {
        platform::logError("ui", QStringLiteral("a text field needs a screen"));
        return;
    }
    QQmlComponent& component = screen->qmlComponent(multiline ? MultiLineSource : SingleLineSource);
    object_.reset(component.create());
    input_ = qobject_cast<QQuickItem*>(object_.get());
    if (!input_) {
        platform::logError("ui", QStringLiteral("text input could not be made: %1").arg(component.errorString()));
        return;
    }
    input_->setParentItem(contentItem());
    filter_ = std::make_unique<Filter>(*this);
    input_->installEventFilter(filter_.get());
    QObject::connect(input_, &QQuickItem::activeFocusChanged, filter_.get(),
                     [this](bool focused) { focusChanged(focused); });
    applyStyle();
    layoutSubviews();
}

TextInput::~TextInput()
{
    if (input_) {
        input_->removeEventFilter(filter_.get());
        QObject::disconnect(input_, nullptr, filter_.get(), nullptr);
        input_->setParentItem(nullptr);
    }
    object_.reset();
}

QString TextInput::text() const
{
    return input_ ? input_->property("text").toString() : QString();
}

void TextInput::setText(const QString& text)
{
    if (input_) {
        input_->setProperty("text", text);
    }
    setNeedsDisplay();
}

void TextInput::setPlaceholder(const QString& placeholder)
{
    placeholder_ = placeholder;
    setNeedsDisplay();
}

void TextInput::setPlaceholderColor(const Color& color)
{
    placeholderColor_ = color;
    setNeedsDisplay();
}

void TextInput::setFont(const Font& font)
{
    font_ = font;
    applyStyle();
}

void TextInput::setTextColor(const Color& color)
{
    color_ = color;
    applyStyle();
}

void TextInput::setAlignment(TextAlignment alignment)
{
    alignment_ = alignment;
    applyStyle();
}

void TextInput::setEnabled(bool enabled)
{
    enabled_ = enabled;
    if (!enabled) {
        resignFirstResponder();
    }
    applyStyle();
}

void TextInput::applyStyle()
{
    if (!input_) {
        return;
    }
    input_->setProperty("font", font_.toQFont());
    input_->setProperty("color", color_.toQColor());
    input_->setProperty("selectionColor", QColor(0xac, 0x83, 0xed));
    input_->setProperty("horizontalAlignment", horizontalFlag(alignment_));
    input_->setProperty("verticalAlignment", multiline_ ? int(Qt::AlignTop) : int(Qt::AlignVCenter));
    input_->setProperty("readOnly", !enabled_);
    input_->setEnabled(enabled_);
    setNeedsDisplay();
}

void TextInput::layoutSubviews()
{
    if (input_) {
        const Rect b = bounds();
        input_->setPosition(QPointF(b.x() + Padding, b.y() + (multiline_ ? Padding : 0)));
        input_->setSize(
            QSizeF(std::max(0.0, b.width() - 2 * Padding), std::max(0.0, b.height() - (multiline_ ? 2 * Padding : 0))));
    }
}

void TextInput::boundsDidChange(const Rect& old)
{
    View::boundsDidChange(old);
    layoutSubviews();
}

bool TextInput::isEditing() const
{
    return input_ && input_->hasActiveFocus();
}

void TextInput::becomeFirstResponder()
{
    if (input_ && enabled_ && (!shouldBeginEditing || shouldBeginEditing())) {
        input_->forceActiveFocus(Qt::OtherFocusReason);
    }
}

void TextInput::resignFirstResponder()
{
    if (input_ && input_->hasActiveFocus()) {
        if (QQuickItem* root = input_->window() ? input_->window()->contentItem() : nullptr) {
            // Hand the focus back to the screen, which takes Escape and the keys of no field.
            const auto children = root->childItems();
            (children.isEmpty() ? root : children.front())->forceActiveFocus(Qt::OtherFocusReason);
        }
        input_->setFocus(false);
    }
}

int TextInput::cursorPosition() const
{
    return input_ ? input_->property("cursorPosition").toInt() : 0;
}

void TextInput::setCursorPosition(int position)
{
    if (input_) {
        input_->setProperty("cursorPosition", position);
    }
}

void TextInput::focusChanged(bool focused)
{
    if (focused == editing_) {
        return;
    }
    editing_ = focused;
    if (focused) {
        postKeyboard(KeyboardNotification::WillShow);
        if (onBeginEditing) {
            onBeginEditing();
        }
        postKeyboard(KeyboardNotification::DidShow);
    } else {
        marked_.clear();
        postKeyboard(KeyboardNotification::WillHide);
        if (onEndEditing) {
            onEndEditing();
        }
        postKeyboard(KeyboardNotification::DidHide);
    }
    setNeedsDisplay();
}

void TextInput::postKeyboard(const char* name)
{
    const Rect screen = Screen::main() ? Screen::main()->bounds() : Rect{};
    const QRectF frame(0, screen.height(), screen.width(), 0);
    platform::NotificationCenter::defaultCenter().post(QString::fromLatin1(name), {},
                                                       QVariantMap{{QStringLiteral("frameBegin"), frame},
                                                                   {QStringLiteral("frameEnd"), frame},
                                                                   {QStringLiteral("duration"), KeyboardDuration}});
}

bool TextInput::filterEvent(QEvent* event)
{
    if (delivering_) {
        return false;
    }
    const QEvent::Type type = event->type();
    if (type != QEvent::KeyPress && type != QEvent::InputMethod) {
        return false;
    }
    const QString before = text();
    const int cursor = cursorPosition();
    const int selStart = input_->property("selectionStart").toInt();
    const int selEnd = input_->property("selectionEnd").toInt();
    const bool hasSelection = selEnd > selStart;
    int start = hasSelection ? selStart : cursor;
    int length = hasSelection ? selEnd - selStart : 0;
    QString replacement;
    bool asks = false;

    if (type == QEvent::KeyPress) {
        auto* key = static_cast<QKeyEvent*>(event);
        if ((key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) && !multiline_) {
            if (onReturn) {
                onReturn();
            }
            return true;
        }
        if (key->key() == Qt::Key_Escape) {
            resignFirstResponder(); // the first Escape ends the editing; the next one goes back
            return true;
        }
        if (key->key() == Qt::Key_Backspace) {
            asks = hasSelection || cursor > 0;
            if (!hasSelection && cursor > 0) {
                // One character back, a surrogate pair as one.
                const int step =
                    cursor >= 2 && before.at(cursor - 1).isLowSurrogate() && before.at(cursor - 2).isHighSurrogate()
                        ? 2
                        : 1;
                start = cursor - step;
                length = step;
            }
        } else if (key->key() == Qt::Key_Delete) {
            asks = hasSelection || cursor < before.size();
            if (!hasSelection) {
                length = cursor + 1 < before.size() && before.at(cursor).isHighSurrogate() ? 2 : 1;
            }
        } else if (multiline_ && (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter)) {
            // A line break is no printable character, yet it is a change to ask about.
            asks = true;
            replacement = QStringLiteral("\n");
        } else if (!key->text().isEmpty() && key->text().at(0).isPrint()) {
            asks = true;
            replacement = key->text();
        }
    } else {
        auto* im = static_cast<QInputMethodEvent*>(event);
        if (!im->commitString().isEmpty() || im->replacementLength() > 0) {
            asks = true;
            replacement = im->commitString();
            if (im->replacementLength() > 0) {
                start = cursor + im->replacementStart();
                length = im->replacementLength();
            }
        }
    }

    if (asks && shouldChange && !shouldChange(start, length, replacement)) {
        if (type == QEvent::InputMethod) {
            // Refused: the marked text goes too.
            QInputMethodEvent clear;
            delivering_ = true;
            QCoreApplication::sendEvent(input_, &clear);
            delivering_ = false;
            marked_.clear();
        }
        event->accept();
        return true;
    }
    delivering_ = true;
    QCoreApplication::sendEvent(input_, event);
    delivering_ = false;
    if (type == QEvent::InputMethod) {
        marked_ = static_cast<QInputMethodEvent*>(event)->preeditString();
    }
    if (!asks && shouldChange && text() != before) {
        // Asked with the text as it was, as for any other change; put back when allowed.
        const QString after = text();
        const int afterCursor = cursorPosition();
        input_->setProperty("text", before);
        setCursorPosition(cursor);
        if (!allowsChange(before, after)) {
            return true;
        }
        input_->setProperty("text", after);
        setCursorPosition(afterCursor);
    }
    if (text() != before) {
        setNeedsDisplay();
        if (onChange) {
            onChange();
        }
    }
    return true;
}

bool TextInput::allowsChange(const QString& before, const QString& after) const
{
    // A paste, a cut, an undo or a word deleted at once: the keys do not tell what changes, the text does.
    int prefix = 0;
    while (prefix < before.size() && prefix < after.size() && before.at(prefix) == after.at(prefix)) {
        ++prefix;
    }
    int suffix = 0;
    while (suffix < before.size() - prefix && suffix < after.size() - prefix &&
           before.at(before.size() - 1 - suffix) == after.at(after.size() - 1 - suffix)) {
        ++suffix;
    }
    if (prefix > 0 && before.at(prefix - 1).isHighSurrogate()) {
        --prefix; // a surrogate pair is changed whole
    }
    if (suffix > 0 && before.at(before.size() - suffix).isLowSurrogate()) {
        --suffix;
    }
    return shouldChange(prefix, int(before.size()) - prefix - suffix,
                        after.mid(prefix, after.size() - prefix - suffix));
}

void TextInput::draw(QPainter& painter, const Rect& rect)
{
    if (!placeholder_.isEmpty() && text().isEmpty() && marked_.isEmpty()) {
        painter.setFont(font_.toQFont());
        painter.setPen(placeholderColor_.toQColor());
        const QRectF box(rect.x() + Padding, rect.y() + (multiline_ ? Padding : 0), rect.width() - 2 * Padding,
                         rect.height() - (multiline_ ? 2 * Padding : 0));
        painter.drawText(box, horizontalFlag(alignment_) | (multiline_ ? Qt::AlignTop : Qt::AlignVCenter),
                         placeholder_);
    }
}

TextField::TextField(const Rect& frame) : TextInput(frame, false) {}

void TextField::setSecureTextEntry(bool secure)
{
    // TextInput.Password
    if (QQuickItem* item = contentItem()->childItems().isEmpty() ? nullptr : contentItem()->childItems().front()) {
        item->setProperty("echoMode", secure ? 2 : 0);
    }
}

TextView::TextView(const Rect& frame) : TextInput(frame, true) {}

} // namespace ui
