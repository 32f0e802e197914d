#include "platform/ui/gl_view.h"
#include "platform/ui/label.h"
#include "platform/ui/screen.h"
#include "platform/ui/scroll_view.h"
#include "platform/ui/window.h"
#include "support/ui_driver.h"
#include "support/wait.h"

#include <QOpenGLFunctions>

#include <gtest/gtest.h>

namespace {

using namespace ui;

class Fill final : public GLRenderer {
public:
    void render(QOpenGLFunctions& gl, int width, int height) override
    {
        gl.glClearColor(0xac / 255.f, 0x83 / 255.f, 0xed / 255.f, 1);
        gl.glClear(GL_COLOR_BUFFER_BIT);
        // A dark square in the lower left quarter: rows count from the bottom in GL.
        gl.glEnable(GL_SCISSOR_TEST);
        gl.glScissor(0, 0, width / 2, height / 2);
        gl.glClearColor(0x2b / 255.f, 0x2b / 255.f, 0x38 / 255.f, 1);
        gl.glClear(GL_COLOR_BUFFER_BIT);
        gl.glDisable(GL_SCISSOR_TEST);
    }
};

TEST(GLView, DrawsOnRequestInsideAScrollerUnderOtherViews)
{
    testsupport::UiDriver driver;
    auto* scroller = driver.window().add<ScrollView>(driver.window().bounds());
    scroller->setContentSize({375, 1200});
    auto* gl = scroller->add<GLView>(Rect{0, 100, 200, 200});
    gl->setRenderer(std::make_shared<Fill>());
    auto* label = scroller->add<Label>(Rect{10, 180, 180, 40}, QStringLiteral("over GL"));
    label->setTextColor(Color::white());
    WAIT_UNTIL(gl->framesRendered() > 0);
    QImage shot = driver.screenshot(QStringLiteral("gl"));
    const double s = driver.screen().scale();
    EXPECT_EQ(shot.pixelColor(int(150 * s), int(120 * s)).name(), QStringLiteral("#ac83ed"));
    EXPECT_EQ(shot.pixelColor(int(20 * s), int(280 * s)).name(), QStringLiteral("#2b2b38"));

    // It scrolls with its list, and idles without requests.
    scroller->setContentOffset({0, 50});
    driver.settle();
    shot = driver.screenshot();
    EXPECT_EQ(shot.pixelColor(int(150 * s), int(70 * s)).name(), QStringLiteral("#ac83ed"));
    const int frames = gl->framesRendered();
    driver.advance(std::chrono::milliseconds(200));
    EXPECT_EQ(gl->framesRendered(), frames);
}

} // namespace
