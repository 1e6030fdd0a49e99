/*
 * A frameless, always-on-top splash window that centres itself on the primary screen and paints
 * the product picture with a title and a version line. It closes itself after kShownMs, or on the
 * first key or mouse press anywhere in the application. The constructor installs an
 * application-wide event filter and the destructor removes it. WA_DeleteOnClose makes closing also
 * delete the window, so it can be shown with new and never deleted by hand.
 */
#include "splash_window.h"

#include "product_picture.h"

#include <QApplication>
#include <QEvent>
#include <QPainter>
#include <QScreen>

namespace wharfside::console {

namespace {
const QSize kSize(360, 200);
}

CSplashWindow::CSplashWindow(QWidget* parent)
    : QWidget(parent, Qt::SplashScreen | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint)
{
    setObjectName(QStringLiteral("splashWindow"));
    // Closing schedules deletion; the destructor then removes the event filter.
    setAttribute(Qt::WA_DeleteOnClose);
    setFixedSize(kSize);
    if (const QScreen* screen = QGuiApplication::primaryScreen())
        move(screen->availableGeometry().center() - rect().center());
    m_timer.setSingleShot(true);
    connect(&m_timer, &QTimer::timeout, this, &QWidget::close);
    m_timer.start(kShownMs);
    // The filter sees every event sent to any object in the application, not just this window's
    // own.
    qApp->installEventFilter(this);
}

CSplashWindow::~CSplashWindow()
{
    // Without this the application would keep calling the filter of a destroyed object.
    qApp->removeEventFilter(this);
}

void CSplashWindow::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.drawPixmap(0, 0, productPicture(size(), devicePixelRatioF()));
    QFont title = font();
    title.setPointSizeF(title.pointSizeF() * 2.4);
    title.setBold(true);
    painter.setFont(title);
    painter.setPen(Qt::white);
    painter.drawText(rect().adjusted(0, 24, 0, 0), Qt::AlignHCenter | Qt::AlignTop,
                     QStringLiteral("Wharfside"));
    painter.setFont(font());
    painter.drawText(rect().adjusted(0, 0, -12, -8), Qt::AlignRight | Qt::AlignBottom,
                     QStringLiteral("v2.00"));
}

bool CSplashWindow::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::KeyPress || event->type() == QEvent::MouseButtonPress)
        QTimer::singleShot(0, this, &QWidget::close);
    // The base filter returns false, so the press still reaches its own target.
    return QWidget::eventFilter(watched, event);
}

} // namespace wharfside::console
