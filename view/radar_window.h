#pragma once

#include <QSize>
#include <QWidget>
#include <functional>

class QFrame;
class QPushButton;

namespace quorvel {

class RadarCanvas;

// The size the window first opens at, when the screen has room for it.
inline constexpr QSize FIRST_WINDOW_SIZE{1000, 650};

// `wanted`, shrunk where needed to at most 90 % of the screen's available area in each direction,
// so that the whole window, its button strip included, is on the screen it opens on.
QSize fit_to_screen(QSize wanted, QSize available);

// The top-level window: the canvas, and beneath it the strip `toolbar` with `btn_select`.
class RadarWindow : public QWidget {
    Q_OBJECT

public:
    explicit RadarWindow(std::function<void()> on_select);

    RadarCanvas& canvas() { return *canvas_; }
    QFrame& toolbar() { return *toolbar_; }
    QPushButton& btn_select() { return *btn_select_; }
    // True once the user has closed the window, or another X client has destroyed it.
    bool is_closed() const { return closed_; }

protected:
    void closeEvent(QCloseEvent* event) override;
    bool nativeEvent(const QByteArray& type, void* message, qintptr* result) override;

private:
    RadarCanvas* canvas_;
    QFrame* toolbar_;
    QPushButton* btn_select_;
    bool closed_ = false;
};

}  // namespace quorvel
