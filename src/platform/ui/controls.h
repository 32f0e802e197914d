#pragma once
/// Small controls: the on-off switch, the spinner, the page dots and the circular progress.

#include "platform/runtime/timer.h"
#include "platform/ui/control.h"

namespace ui {

/// Flips on a tap and reports ValueChanged; setting it from code reports nothing.
class Switch final : public Control {
public:
    static constexpr Size DefaultSize{51, 31};

    explicit Switch(Point origin = {});

    bool isOn() const { return on_; }
    void setOn(bool on, bool animated = false);
    void setOnTintColor(const Color& color);

    void touchesEnded(const Touch& touch) override;

protected:
    bool hasCustomDrawing() const override { return true; }
    void draw(QPainter& painter, const Rect& rect) override;

private:
    bool on_ = false;
    Color onTint_ = Color::hex(QStringLiteral("#ac83ed"));
};

enum class SpinnerStyle : int { WhiteLarge = 0, White = 1, Gray = 2 };

/// Spokes that turn while animating, on the platform clock; hidden when stopped unless told otherwise.
class ActivityIndicator final : public View {
public:
    explicit ActivityIndicator(SpinnerStyle style = SpinnerStyle::White);

    void startAnimating();
    void stopAnimating();
    bool isAnimating() const { return animating_; }
    void setHidesWhenStopped(bool hides);
    void setColor(const Color& color);

protected:
    bool hasCustomDrawing() const override { return true; }
    void draw(QPainter& painter, const Rect& rect) override;
    void didMoveToWindow() override;

private:
    void run();

    Color color_;
    bool animating_ = false;
    bool hidesWhenStopped_ = true;
    int step_ = 0;
    platform::Timer timer_;
};

/// A row of dots, one per page, the current one brighter; a tap beside the current dot moves one page.
class PageControl final : public Control {
public:
    PageControl() = default;
    explicit PageControl(const Rect& frame) : Control(frame) {}

    int numberOfPages() const { return pages_; }
    void setNumberOfPages(int pages);
    int currentPage() const { return current_; }
    void setCurrentPage(int page);
    void setHidesForSinglePage(bool hides);
    void setColors(const Color& page, const Color& current);
    Size sizeForPages(int pages) const;

    void touchesEnded(const Touch& touch) override;

protected:
    bool hasCustomDrawing() const override { return true; }
    void draw(QPainter& painter, const Rect& rect) override;

private:
    int pages_ = 0;
    int current_ = 0;
    bool hidesForSinglePage_ = false;
    Color pageColor_ = Color::white(1, 0.4);
    Color currentColor_ = Color::white();
};

/// A ring that fills clockwise from the top as progress goes from 0 to 1.
class CircularProgressView final : public View {
public:
    explicit CircularProgressView(const Rect& frame = {});

    double progress() const { return progress_; }
    void setProgress(double progress);
    void setColors(const Color& track, const Color& progress);
    void setLineWidth(double width);

protected:
    bool hasCustomDrawing() const override { return true; }
    void draw(QPainter& painter, const Rect& rect) override;

private:
    double progress_ = 0;
    double lineWidth_ = 3;
    Color track_ = Color::hex(QStringLiteral("#646478"));
    Color fill_ = Color::hex(QStringLiteral("#ac83ed"));
};

} // namespace ui
