/*
 * Paints a spy log's transfer status: the domain and user lines, a bold heading, a trough picture
 * whose tone and sign follow the mode, a green bar for downloads, the value centred over the
 * picture, and the file name below. It repaints whenever the log signals a status change. sizeHint
 * and paintEvent place their rows at the same multiples of the font height h, so the two must
 * change together.
 */
#include "transfer_status_view.h"

#include "spy_log.h"

#include <QPainter>
#include <QPainterPath>

#include <algorithm>

namespace wharfside::console {

using Mode = monitor::CSpyLog::Mode;

namespace {

// The trough the bar runs in, one tone per mode, with the direction drawn at its right
// end: an arrow down for a download, up for an upload, a bar for idle.
void paintPicture(QPainter& painter, const QRect& area, Mode mode)
{
    // Saving and restoring keeps the antialiasing, pen and brush from leaking into the text the
    // caller draws afterwards.
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    const QColor trough = mode == Mode::Idle       ? QColor(0x5a, 0x5f, 0x66)
                          : mode == Mode::Download ? QColor(0x1d, 0x3b, 0x5c)
                                                   : QColor(0x4b, 0x2e, 0x5c);
    painter.setPen(QPen(trough.darker(160), 1));
    painter.setBrush(trough);
    // The half-pixel inset puts the 1-pixel edge on whole pixels, so it is not smeared across two.
    painter.drawRoundedRect(QRectF(area).adjusted(0.5, 0.5, -0.5, -0.5), 4, 4);

    // The sign fills a 14-pixel-wide strip ending 6 pixels before the trough's right edge, inset 6
    // pixels top and bottom.
    const QRectF sign(area.right() - 20, area.top() + 6, 14, area.height() - 12);
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor(0xd8, 0xdc, 0xe0));
    if (mode == Mode::Idle) {
        painter.drawRect(QRectF(sign.left() + 2, sign.center().y() - 1.5, sign.width() - 4, 3));
    } else {
        const bool down = mode == Mode::Download;
        const qreal tip = down ? sign.bottom() : sign.top();
        // The arrow head takes the 55% of the sign nearest the tip. For a 20-pixel-high download
        // sign, the head's base is 9 pixels below the top and its point is at the bottom.
        const qreal base =
            down ? sign.top() + sign.height() * 0.45 : sign.bottom() - sign.height() * 0.45;
        const qreal tail = down ? sign.top() : sign.bottom();
        QPainterPath arrow;
        arrow.moveTo(sign.center().x(), tip);
        arrow.lineTo(sign.left(), base);
        // The shaft is 5 pixels wide and runs from the head's base to the far end of the sign.
        arrow.lineTo(sign.center().x() - 2.5, base);
        arrow.lineTo(sign.center().x() - 2.5, tail);
        arrow.lineTo(sign.center().x() + 2.5, tail);
        arrow.lineTo(sign.center().x() + 2.5, base);
        arrow.lineTo(sign.right(), base);
        arrow.closeSubpath();
        painter.drawPath(arrow);
    }
    painter.restore();
}

} // namespace

CTransferStatusView::CTransferStatusView(const monitor::CSpyLog& log, QWidget* parent)
    : QWidget(parent), m_log(log)
{
    setObjectName(QStringLiteral("transferStatus"));
    setAutoFillBackground(true);
    setBackgroundRole(QPalette::Base);
    connect(&log, &monitor::CSpyLog::statusChanged, this, qOverload<>(&QWidget::update));
}

QRect CTransferStatusView::pictureRect() const
{
    const int h = fontMetrics().height();
    // The picture sits one row below the heading, which starts at 3h + 2. With h = 16 it starts at
    // y = 68.
    return {QPoint(2, 4 * h + 4), kPictureSize};
}

QRect CTransferStatusView::barRect() const
{
    const monitor::CSpyLog::TransferStatus& status = m_log.status();
    // Outside downloads there is no bar; an empty rect is returned.
    if (status.mode != Mode::Download)
        return {};
    const QRect picture = pictureRect();
    // The value is clamped to 0..100 and used directly as a pixel length: 150 gives 100 and -5
    // gives 0. The bar starts kBarLeft into the picture and is centred vertically in it.
    const int length = static_cast<int>(std::clamp<qint64>(status.value, 0, 100));
    return {picture.left() + kBarLeft, picture.top() + (picture.height() - kBarHeight) / 2, length,
            kBarHeight};
}

QString CTransferStatusView::valueText() const
{
    const monitor::CSpyLog::TransferStatus& status = m_log.status();
    switch (status.mode) {
    case Mode::Download:
        // A download shows a percentage (42 becomes "42%"), an upload a bare number, and idle
        // nothing.
        return QStringLiteral("%1%").arg(status.value);
    case Mode::Upload:
        return QString::number(status.value);
    case Mode::Idle:
        break;
    }
    return {};
}

QSize CTransferStatusView::sizeHint() const
{
    const QFontMetrics metrics = fontMetrics();
    const int h = metrics.height();
    int width = kPictureSize.width() + 4;
    // The width fits the widest of the three text lines plus 8. It is never less than the picture
    // width plus 4, nor less than 200.
    for (const QString& line : {m_log.domainLine(), m_log.userLine(), m_log.status().fileName})
        width = std::max(width, metrics.horizontalAdvance(line) + 8);
    // Below the picture, whose top is at 4h + 4, its file name at 4h + 34.
    return {std::max(width, 200), 4 * h + 34 + h + 4};
}

void CTransferStatusView::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    const QFontMetrics metrics = fontMetrics();
    const int h = metrics.height();
    // Each text's top-left corner is where it goes; Qt draws text on its baseline.
    const auto text = [&](int x, int y, const QString& line) {
        painter.drawText(x, y + metrics.ascent(), line);
    };
    painter.setPen(palette().color(QPalette::Text));
    text(2, 2, m_log.domainLine());
    text(2, h + 2, m_log.userLine());
    QFont heading = font();
    heading.setBold(true);
    painter.setFont(heading);
    text(2, 3 * h + 2, QStringLiteral("Transfer Status"));
    painter.setFont(font());

    const monitor::CSpyLog::TransferStatus& status = m_log.status();
    const QRect picture = pictureRect();
    // The order matters: trough first, then the bar over it, then the value over both.
    paintPicture(painter, picture, status.mode);
    if (status.mode == Mode::Download)
        painter.fillRect(barRect(), QColor(0, 255, 0));
    if (status.mode != Mode::Idle) {
        // A dark edge under the white keeps it legible on the green as on the trough.
        const QString value = valueText();
        painter.setPen(QColor(0, 0, 0, 150));
        painter.drawText(picture.translated(1, 1), Qt::AlignCenter, value);
        painter.setPen(Qt::white);
        painter.drawText(picture, Qt::AlignCenter, value);
    }
    painter.setPen(palette().color(QPalette::Text));
    // The file name row is the same 4h + 34 that sizeHint reserves.
    text(4, 4 * h + 34, status.fileName);
}

} // namespace wharfside::console
