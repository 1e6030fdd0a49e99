/*
 * Paints a picture at a logical size for a given device pixel ratio: a vertical sky gradient, a
 * band of water across the lower part, and a pier deck with five posts reaching into the water.
 */
#include "product_picture.h"

#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>

namespace wharfside::console {

QPixmap productPicture(const QSize& size, qreal devicePixelRatio)
{
    // The buffer is in device pixels, for example 100 by 50 at ratio 2 gives 200 by 100. Setting
    // the ratio lets the painter keep working in logical coordinates.
    QPixmap picture(size * devicePixelRatio);
    picture.setDevicePixelRatio(devicePixelRatio);
    QPainter painter(&picture);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF area(QPointF(0, 0), QSizeF(size));
    QLinearGradient sky(area.topLeft(), area.bottomLeft());
    sky.setColorAt(0, QColor(0x1f, 0x4e, 0x79));
    sky.setColorAt(1, QColor(0x6f, 0xa8, 0xdc));
    painter.fillRect(area, sky);
    // Water along the bottom and a pier reaching into it.
    const qreal waterTop = area.height() * 0.72;
    painter.fillRect(QRectF(0, waterTop, area.width(), area.height() - waterTop),
                     QColor(0x12, 0x36, 0x57));
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor(0x8b, 0x5a, 0x2b));
    painter.drawRect(
        QRectF(0, waterTop - area.height() * 0.05, area.width() * 0.55, area.height() * 0.05));
    for (int i = 0; i < 5; ++i)
        painter.drawRect(QRectF(area.width() * (0.04 + i * 0.12), waterTop, area.width() * 0.02,
                                area.height() * 0.12));
    return picture;
}

} // namespace wharfside::console
