#pragma once

#include <QWidget>
#include <functional>

class QFrame;
class QPushButton;

namespace quorvel {

class RadarCanvas;

// The top-level window: the canvas, and beneath it the strip `toolbar` with `btn_select`.
class RadarWindow : public QWidget {
    Q_OBJECT

public:
    explicit RadarWindow(std::function<void()> on_select);

    RadarCanvas& canvas() { return *canvas_; }
    QFrame& toolbar() { return *toolbar_; }
    QPushButton& btn_select() { return *btn_select_; }
    bool is_closed() const { return closed_; }

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    RadarCanvas* canvas_;
    QFrame* toolbar_;
    QPushButton* btn_select_;
    bool closed_ = false;
};

}  // namespace quorvel
