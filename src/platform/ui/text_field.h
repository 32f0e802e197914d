#pragma once
/// Editable text, one line (TextField) or many (TextView), with keyboard and input-method entry and a change veto.

#include "platform/ui/font.h"
#include "platform/ui/label.h"
#include "platform/ui/view.h"

#include <QString>

#include <functional>
#include <memory>

class QEvent;
class QObject;

namespace ui {

/// Posted on the default notification center when editing starts and ends; the user info holds
/// "frameBegin" and "frameEnd" (QRectF, screen points) and "duration" (seconds). The desktop's keyboard
/// takes no room on the screen, so the frames have no height.
namespace KeyboardNotification {
inline const char* const WillShow = "PlatformKeyboardWillShow";
inline const char* const DidShow = "PlatformKeyboardDidShow";
inline const char* const WillHide = "PlatformKeyboardWillHide";
inline const char* const DidHide = "PlatformKeyboardDidHide";
} // namespace KeyboardNotification

class TextInput : public View {
public:
    ~TextInput() override;

    QString text() const override;
    /// Sets the text without asking the veto or reporting a change.
    void setText(const QString& text);
    QString placeholder() const { return placeholder_; }
    void setPlaceholder(const QString& placeholder);
    void setPlaceholderColor(const Color& color);
    Font font() const { return font_; }
    void setFont(const Font& font);
    Color textColor() const { return color_; }
    void setTextColor(const Color& color);
    void setAlignment(TextAlignment alignment);
    bool isEnabled() const { return enabled_; }
    void setEnabled(bool enabled);

    /// Input-method text not yet committed (Chinese pinyin, say); empty when there is none.
    QString markedText() const { return marked_; }
    bool isEditing() const;
    void becomeFirstResponder();
    void resignFirstResponder();
    /// Cursor and selection in UTF-16 positions.
    int cursorPosition() const;
    void setCursorPosition(int position);

    /// Asked before a typed, deleted or committed change: the range in UTF-16 positions and the new text. A change
    /// the keys do not announce (a paste, a cut, an undo) is asked as soon as it is known, and undone when refused.
    std::function<bool(int start, int length, const QString& replacement)> shouldChange;
    std::function<void()> onChange;
    std::function<bool()> shouldBeginEditing;
    std::function<void()> onBeginEditing;
    std::function<void()> onEndEditing;
    /// Return in a one-line field.
    std::function<void()> onReturn;

protected:
    TextInput(const Rect& frame, bool multiline);
    bool hasCustomDrawing() const override { return true; }
    void draw(QPainter& painter, const Rect& rect) override;
    void layoutSubviews() override;
    void boundsDidChange(const Rect& old) override;

private:
    class Filter;
    void applyStyle();
    bool filterEvent(QEvent* event);
    /// Asks the veto about the change from `before` to `after`, told as the range that differs.
    bool allowsChange(const QString& before, const QString& after) const;
    void focusChanged(bool focused);
    void postKeyboard(const char* name);

    bool multiline_;
    std::unique_ptr<QObject> object_;
    QQuickItem* input_ = nullptr;
    std::unique_ptr<Filter> filter_;
    QString placeholder_;
    Color placeholderColor_ = Color::hex(QStringLiteral("#c7c7cd"));
    Font font_ = Font::system(17);
    Color color_ = Color::black();
    TextAlignment alignment_ = TextAlignment::Left;
    bool enabled_ = true;
    QString marked_;
    bool delivering_ = false;
    bool editing_ = false;
};

class TextField final : public TextInput {
public:
    explicit TextField(const Rect& frame = {});
    void setSecureTextEntry(bool secure);
};

class TextView final : public TextInput {
public:
    explicit TextView(const Rect& frame = {});
};

} // namespace ui
