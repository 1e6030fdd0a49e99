#pragma once

#include <QWidget>

namespace wharfside::monitor {
class CSpyLog;
}

namespace wharfside::console {

// The upper pane of a spy window: whose connection it is, and its current or last
// transfer as a picture — a download as a green bar as many pixels long as the percent
// sent, with the percent on it; an upload as the number of bytes received. Drawn from
// the spy log's status, in the desktop's font.
class CTransferStatusView : public QWidget {
    Q_OBJECT
public:
    // The transfer picture: a trough with room for a 100-pixel bar 6 pixels in from its
    // left edge, and the direction at its right end.
    static constexpr QSize kPictureSize{132, 28};
    static constexpr int kBarLeft = 6;
    static constexpr int kBarHeight = 20;

    explicit CTransferStatusView(const monitor::CSpyLog& log, QWidget* parent = nullptr);

    // Where the parts are drawn, in the widget's coordinates.
    QRect pictureRect() const;
    // The green bar of a download; empty otherwise.
    QRect barRect() const;
    // The text on the picture: "NN%" for a download, the byte count for an upload.
    QString valueText() const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    const monitor::CSpyLog& m_log;
};

} // namespace wharfside::console
