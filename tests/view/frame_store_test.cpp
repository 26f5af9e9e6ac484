#include <gtest/gtest.h>

#include <QApplication>
#include <QColor>
#include <QImage>
#include <QScreen>
#include <QWidget>
#include <QWindow>
#include <vector>

#include "view/frame_store.h"

namespace quorvel {
namespace {

class FrameStoreTest : public ::testing::Test {
protected:
    void SetUp() override {
        if (!FrameStore::wanted()) {
            GTEST_SKIP() << "frames reach the screen through the window's own store here";
        }
        window_.resize(220, 160);
        canvas_->setGeometry(CANVAS_AT.x(), CANVAS_AT.y(), 150, 110);
        canvas_->setAutoFillBackground(true);
        canvas_->setPalette(QPalette(Qt::black));
    }

    void show_window() {
        window_.show();
        while (window_.windowHandle() == nullptr || !window_.windowHandle()->isExposed()) {
            QApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
        }
        for (int i = 0; i < 5; ++i) {
            QApplication::processEvents();
        }
    }

    QImage on_screen() {
        QWindow* handle = window_.windowHandle();
        return handle->screen()
            ->grabWindow(handle->winId())
            .toImage()
            .convertToFormat(QImage::Format_RGB32);
    }

    static constexpr QPoint CANVAS_AT{30, 20};
    QWidget window_;
    QWidget* canvas_ = new QWidget(&window_);
};

TEST_F(FrameStoreTest, RefusesUntilTheWindowExistsSoThatTheCanvasRepaints) {
    FrameStore store(*canvas_);
    QImage picture(150, 110, QImage::Format_RGB32);
    picture.fill(Qt::red);
    EXPECT_FALSE(store.show(picture, {QRect(0, 0, 10, 10)}));
}

// Frames use the slots by turns, more than a round of them: each must put exactly its changed
// parts, taken from its own picture, where the canvas lies in the window.
TEST_F(FrameStoreTest, PutsEachFramesChangedPartsWhereTheCanvasLies) {
    show_window();
    FrameStore store(*canvas_);
    QImage picture(150, 110, QImage::Format_RGB32);
    std::vector<QRect> parts;
    std::vector<QRgb> colours;
    const int frames = 2 * FrameStore::SLOTS + 1;
    for (int f = 0; f < frames; ++f) {
        const QRgb colour = QColor::fromHsv(f * 300 / frames, 255, 255).rgb();
        picture.fill(colour);
        // Apart from each other, down the picture's diagonal.
        const QRect part(4 + f * 140 / frames, 3 + f * 100 / frames, 6, 5);
        parts.push_back(part);
        colours.push_back(colour);
        ASSERT_TRUE(store.show(picture, {part})) << f;
    }

    const QImage screen = on_screen();
    for (std::size_t f = 0; f < parts.size(); ++f) {
        const QRect at = parts[f].translated(CANVAS_AT);
        EXPECT_EQ(screen.pixel(at.topLeft()), colours[f]) << f;
        EXPECT_EQ(screen.pixel(at.bottomRight()), colours[f]) << f;
        EXPECT_EQ(screen.pixel(at.bottomRight() + QPoint(1, 1)), qRgb(0, 0, 0)) << f;
        EXPECT_EQ(screen.pixel(at.topLeft() - QPoint(1, 1)), qRgb(0, 0, 0)) << f;
    }
}

}  // namespace
}  // namespace quorvel
