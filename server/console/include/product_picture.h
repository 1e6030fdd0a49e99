#pragma once

#include <QPixmap>

namespace wharfside::console {

// The product's picture for the splash and the About box, drawn rather than shipped.
QPixmap productPicture(const QSize& size, qreal devicePixelRatio);

} // namespace wharfside::console
