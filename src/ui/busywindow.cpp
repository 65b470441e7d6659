#include "ui/busywindow.h"

#include <QFont>
#include <QImage>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QShowEvent>
#include <QTimer>
#include <QtMath>

BusyWindow *g_busyWindow = nullptr;

namespace {

const QColor OutlineBlue(0, 153, 204);   // the outline's and the label's blue
const QColor FaceFill(242, 249, 253);    // a very light blue-white

QFont tahoma(bool bold)
{
    QFont f;
    f.setFamilies({QStringLiteral("Tahoma"), QStringLiteral("DejaVu Sans"), QStringLiteral("Noto Sans CJK SC")});
    f.setPixelSize(11);
    f.setBold(bold);
    return f;
}

} // namespace

// ---------------------------------------------------------------- strip

StripeStrip::StripeStrip(QWidget *parent) : QWidget(parent), m_timer(new QTimer(this))
{
    setFixedSize(208, 13);
    // Each frame is composed off-screen and put on screen in one piece.
    setAttribute(Qt::WA_OpaquePaintEvent);
    m_timer->setInterval(frameInterval());
    connect(m_timer, &QTimer::timeout, this, &StripeStrip::advance);
}

void StripeStrip::setAnimationSpeed(int percent)
{
    m_speed = qMax(1, percent);
    m_timer->setInterval(frameInterval());
}

int StripeStrip::frameInterval() const
{
    return qMax(1, (FrameDelayMs * 100 + m_speed / 2) / m_speed);
}

void StripeStrip::setAnimate(bool on)
{
    if (on)
        m_timer->start();
    else
        m_timer->stop();
}

bool StripeStrip::animate() const
{
    return m_timer->isActive();
}

void StripeStrip::advance()
{
    m_frame = (m_frame + 1) % FrameCount;
    update();
}

QImage StripeStrip::frameImage(int frame, qreal ratio) const
{
    const int w = width(), h = height();
    ratio = qMax<qreal>(1.0, ratio);
    QImage img(qCeil(w * ratio), qCeil(h * ratio), QImage::Format_ARGB32_Premultiplied);
    img.setDevicePixelRatio(ratio);
    img.fill(QColor(120, 190, 235));
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    // White stripes leaning right, a period of 20 pixels moved by a tenth per frame.
    const int period = 20;
    const int shift = (frame % FrameCount) * period / FrameCount;
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(255, 255, 255, 170));
    for (int x = -period * 2 + shift; x < w + period; x += period) {
        QPainterPath stripe;
        stripe.moveTo(x, h);
        stripe.lineTo(x + h, 0);
        stripe.lineTo(x + h + period / 2, 0);
        stripe.lineTo(x + period / 2, h);
        stripe.closeSubpath();
        p.drawPath(stripe);
    }
    // A soft sheen on the top half and a thin border.
    p.setBrush(QColor(255, 255, 255, 60));
    p.drawRect(0, 0, w, h / 2);
    p.setPen(QColor(70, 140, 200));
    p.setBrush(Qt::NoBrush);
    p.setRenderHint(QPainter::Antialiasing, false);
    p.drawRect(0, 0, w - 1, h - 1);
    return img;
}

void StripeStrip::paintEvent(QPaintEvent *)
{
    // At the screen's own pixels, so the stripes stay sharp on a scaled screen.
    const QImage img = frameImage(m_frame, devicePixelRatioF());
    QPainter(this).drawImage(0, 0, img);
}

// ---------------------------------------------------------------- shape

BusyShape::BusyShape(QWidget *parent) : QWidget(parent), m_fill(FaceFill), m_pen(OutlineBlue), m_penWidth(3) {}

void BusyShape::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.fillRect(rect(), m_fill);
    p.setPen(Qt::NoPen);
    p.setBrush(m_pen);
    const int w = width(), h = height(), t = m_penWidth;
    p.drawRect(0, 0, w, t);
    p.drawRect(0, h - t, w, t);
    p.drawRect(0, 0, t, h);
    p.drawRect(w - t, 0, t, h);
}

// ---------------------------------------------------------------- window

BusyWindow::BusyWindow(QWidget *owner) : QWidget(owner, Qt::Tool | Qt::FramelessWindowHint)
{
    setObjectName(QStringLiteral("Form7"));
    // While it shows, its owner takes no mouse or keyboard input, yet looks
    // exactly as before: disabling the owner would grey every control in it
    // for the length of each read.
    setWindowModality(Qt::WindowModal);
    setFixedSize(382, 105);
    setFont(tahoma(false));
    setAutoFillBackground(true);

    m_face = new BusyShape(this);
    m_face->setObjectName(QStringLiteral("Shape1"));
    m_face->setGeometry(0, 0, 382, 105);

    m_message = new QLabel(this);
    m_message->setObjectName(QStringLiteral("cxLabel1"));
    m_message->setFont(tahoma(true));
    m_message->setAttribute(Qt::WA_TranslucentBackground);
    QPalette pal = m_message->palette();
    // The same blue in every state, active or not.
    for (auto group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled})
        pal.setColor(group, QPalette::WindowText, OutlineBlue);
    m_message->setPalette(pal);
    m_message->move(115, 33);

    m_stripes = new StripeStrip(this);
    m_stripes->setObjectName(QStringLiteral("Image1"));
    m_stripes->move(83, 56);
}

void BusyWindow::showMessage(const QString &text)
{
    m_message->setText(text);
    m_message->adjustSize();
    // Centred over the stripe strip, whatever width the font gives the text.
    const int centre = m_stripes->geometry().center().x();
    m_message->move(centre - m_message->width() / 2, m_message->y());
}

void BusyWindow::placeOverOwner()
{
    m_stripes->setAnimationSpeed(600);
    m_stripes->setAnimate(true);
}

void BusyWindow::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    placeOverOwner();
}

void BusyWindow::hideEvent(QHideEvent *event)
{
    m_stripes->setAnimate(false);
    QWidget::hideEvent(event);
}

// ---------------------------------------------------------------- guard

BusyWindowGuard::BusyWindowGuard(QWidget *mainWindow, BusyWindow *busy, const QString &text)
    : m_main(mainWindow), m_busy(busy)
{
    // Without a busy window to stand in front of it, the main window is
    // disabled instead, so input stays blocked either way.
    if (m_main && !m_busy) {
        m_main->setEnabled(false);
        m_disabledMain = true;
    }
    if (m_busy) {
        m_busy->showMessage(text);
        if (m_main) {
            // Centred on the main window wherever it is now.
            const QPoint centre = m_main->mapToGlobal(m_main->rect().center());
            m_busy->move(centre - QPoint(m_busy->width() / 2, m_busy->height() / 2));
        }
        m_busy->show();
    }
}

BusyWindowGuard::~BusyWindowGuard()
{
    if (m_disabledMain)
        m_main->setEnabled(true);
    if (m_busy)
        m_busy->hide();
}
