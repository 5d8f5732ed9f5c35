/*
 * Paints the start-up panel and drives its life with timers: start() fades it in, a single shot
 * later fades it out, and the end of that fade closes the window. The message may change in
 * between, as painting reads it afresh. The fades need a running event loop, while a new message
 * is painted directly.
 */
#include "start/splash.h"

#include <QGuiApplication>
#include <QPainter>
#include <QPropertyAnimation>
#include <QScreen>
#include <QTimer>

namespace velmora {

SplashWindow::SplashWindow(QWidget* parent)
    : QWidget(parent, Qt::SplashScreen | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint),
      m_message(QStringLiteral("Das Programm wird gestartet …"))
{
    // Closing deletes the object, so it must live on the heap.
    setAttribute(Qt::WA_DeleteOnClose);
    setFixedSize(300, 125);
    if (const QScreen* screen = QGuiApplication::primaryScreen())
        move(screen->availableGeometry().center() - rect().center());
}

void SplashWindow::start(int holdMs)
{
    setWindowOpacity(0.0);
    show();
    auto* in = new QPropertyAnimation(this, "windowOpacity", this);
    in->setDuration(300);
    in->setStartValue(0.0);
    in->setEndValue(1.0);
    in->start(QAbstractAnimation::DeleteWhenStopped);
    // The hold includes the fade-in: with 3000 the fade-out starts after about 3000 ms and the
    // window closes near 3300. With `this` as context, the call is dropped if the window is
    // destroyed earlier.
    QTimer::singleShot(holdMs, this, [this] {
        auto* out = new QPropertyAnimation(this, "windowOpacity", this);
        out->setDuration(300);
        // Starting from the present opacity avoids a jump when the hold is shorter than the
        // fade-in.
        out->setStartValue(windowOpacity());
        out->setEndValue(0.0);
        connect(out, &QPropertyAnimation::finished, this, &QWidget::close);
        out->start(QAbstractAnimation::DeleteWhenStopped);
    });
}

void SplashWindow::setMessage(const QString& text)
{
    m_message = text;
    // repaint() draws before it returns, where update() would wait for the event loop.
    if (isVisible())
        repaint();
}

void SplashWindow::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QLinearGradient bg(0, 0, 0, height());
    bg.setColorAt(0, QColor(0xE8, 0xF1, 0xFF));
    bg.setColorAt(1, QColor(0xBF, 0xDB, 0xFF));
    p.fillRect(rect(), bg);
    p.setPen(QColor(0x5B, 0x7F, 0xB5));
    // The outline falls one pixel beyond the rectangle at right and bottom, so 300 x 125 becomes
    // 299 x 124.
    p.drawRect(rect().adjusted(0, 0, -1, -1));

    // The picture: a small stack of cards with a clock hand.
    const QRect icon(16, 18, 56, 56);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(0x2F, 0x5D, 0x9E));
    p.drawRoundedRect(icon, 8, 8);
    p.setBrush(Qt::white);
    p.drawEllipse(icon.center(), 18, 18);
    p.setPen(QPen(QColor(0x2F, 0x5D, 0x9E), 3, Qt::SolidLine, Qt::RoundCap));
    p.drawLine(icon.center(), icon.center() + QPoint(0, -12));
    p.drawLine(icon.center(), icon.center() + QPoint(9, 4));

    QFont title = font();
    title.setBold(true);
    title.setPointSizeF(title.pointSizeF() * 1.8);
    p.setFont(title);
    p.setPen(QColor(0x1F, 0x3B, 0x66));
    p.drawText(QRect(86, 14, 200, 34), Qt::AlignLeft | Qt::AlignVCenter, QStringLiteral("Velmora"));
    QFont small = font();
    p.setFont(small);
    p.setPen(QColor(0x33, 0x33, 0x33));
    p.drawText(QRect(86, 48, 206, 18), Qt::AlignLeft, QStringLiteral("Projekte, Aufgaben und Zeiten"));
    p.drawText(QRect(86, 66, 206, 18), Qt::AlignLeft, m_message);

    // Leaves 16 free on both sides (300 - 32 = 268) and is always drawn full.
    const QRect bar(16, 96, width() - 32, 12);
    p.setPen(QColor(0x5B, 0x7F, 0xB5));
    p.setBrush(QColor(0x32, 0xCD, 0x32));
    p.drawRect(bar);
}

} // namespace velmora
