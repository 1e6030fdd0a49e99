#pragma once

#include <QTimer>
#include <QWidget>

namespace wharfside::console {

// The borderless picture shown while the console starts: centred on the screen and
// gone after two seconds, or at the first key press or mouse click anywhere in the
// program, whichever comes first. Deletes itself when it goes.
class CSplashWindow : public QWidget {
    Q_OBJECT
public:
    static constexpr int kShownMs = 2000;

    explicit CSplashWindow(QWidget* parent = nullptr);
    ~CSplashWindow() override;

protected:
    void paintEvent(QPaintEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QTimer m_timer;
};

} // namespace wharfside::console
