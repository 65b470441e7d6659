/*
 * Builds the busy window: a frameless tool window with a blue-bordered face, a text label and an
 * animated striped strip. BusyWindowGuard disables the main window, sets the label, centres the
 * window over the main window and shows it; its destructor re-enables the main window and hides
 * the busy one. The strip animates only while the window is shown: showEvent starts it at 600
 * percent speed and hideEvent stops it.
 */
#include "ui/tform7.h"

#include <QFont>
#include <QImage>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QShowEvent>
#include <QTimer>

TForm7 *Form7 = nullptr;

namespace {

const QColor OutlineBlue(0, 153, 204);   // the outline's and the label's blue
const QColor FaceFill(242, 249, 253);    // a very light blue-white

// Pixel size 11, so the size does not follow the screen's DPI setting. The other families are
// fallbacks where Tahoma is missing.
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
    // The speed is kept at 1 or more, so frameInterval never divides by zero.
    m_speed = qMax(1, percent);
    m_timer->setInterval(frameInterval());
}

int StripeStrip::frameInterval() const
{
    // This is FrameDelayMs * 100 / speed rounded to the nearest millisecond, and never below 1. At
    // 100 percent the delay is unchanged; at 600 it is about a sixth.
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
    // The frame wraps at FrameCount, so the animation loops.
    m_frame = (m_frame + 1) % FrameCount;
    update();
}

QImage StripeStrip::frameImage(int frame) const
{
    const int w = width(), h = height();
    // The image covers every pixel, which the opaque-paint attribute relies on.
    QImage img(w, h, QImage::Format_ARGB32_Premultiplied);
    img.fill(QColor(120, 190, 235));
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    // White stripes leaning right, a period of 20 pixels moved by a tenth per frame.
    const int period = 20;
    // Since frame is below FrameCount, the shift runs from 0 to under 20, and one full cycle moves
    // the stripes exactly one period, so the loop has no jump.
    const int shift = (frame % FrameCount) * period / FrameCount;
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(255, 255, 255, 170));
    // Starting two periods left of the edge fills the stripes that lean in from the left. Each
    // stripe is a parallelogram: its foot is at x, its top at x + h, and it is period / 2 wide.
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
    // Antialiasing is off so the 1-pixel border stays sharp. Drawing to w - 1 and h - 1 keeps it
    // inside the image.
    p.setRenderHint(QPainter::Antialiasing, false);
    p.drawRect(0, 0, w - 1, h - 1);
    return img;
}

void StripeStrip::paintEvent(QPaintEvent *)
{
    const QImage img = frameImage(m_frame);
    QPainter(this).drawImage(0, 0, img);
}

// ---------------------------------------------------------------- shape

BusyShape::BusyShape(QWidget *parent) : QWidget(parent), m_fill(FaceFill), m_pen(OutlineBlue), m_penWidth(3) {}

// Fills the face, then draws four filled bars m_penWidth thick along the edges, so the border lies
// inside the widget.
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

TForm7::TForm7(QWidget *owner) : QWidget(owner, Qt::Tool | Qt::FramelessWindowHint)
{
    setObjectName(QStringLiteral("Form7"));
    setFixedSize(382, 105);
    setFont(tahoma(false));
    setAutoFillBackground(true);

    Shape1 = new BusyShape(this);
    Shape1->setObjectName(QStringLiteral("Shape1"));
    Shape1->setGeometry(0, 0, 382, 105);

    cxLabel1 = new QLabel(this);
    cxLabel1->setObjectName(QStringLiteral("cxLabel1"));
    cxLabel1->setFont(tahoma(true));
    cxLabel1->setAttribute(Qt::WA_TranslucentBackground);
    QPalette pal = cxLabel1->palette();
    // The same blue in every state: the window is shown while its owner is disabled.
    for (auto group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled})
        pal.setColor(group, QPalette::WindowText, OutlineBlue);
    cxLabel1->setPalette(pal);
    cxLabel1->move(115, 33);

    Image1 = new StripeStrip(this);
    Image1->setObjectName(QStringLiteral("Image1"));
    Image1->move(83, 56);
}

void TForm7::FormShow()
{
    Image1->setAnimationSpeed(600);
    Image1->setAnimate(true);
}

void TForm7::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    FormShow();
}

void TForm7::hideEvent(QHideEvent *event)
{
    Image1->setAnimate(false);
    QWidget::hideEvent(event);
}

// ---------------------------------------------------------------- guard

BusyWindowGuard::BusyWindowGuard(QWidget *mainWindow, TForm7 *busy, const QString &text, int labelLeft)
    : m_main(mainWindow), m_busy(busy)
{
    // Either pointer may be null; each step runs only for the object that exists.
    if (m_main)
        m_main->setEnabled(false);
    if (m_busy) {
        m_busy->cxLabel1->setText(text);
        m_busy->cxLabel1->adjustSize();
        // The caller chooses the label's left edge; its height stays where the constructor put it.
        m_busy->cxLabel1->move(labelLeft, m_busy->cxLabel1->y());
        if (m_main) {
            // Centred on the main window wherever it is now.
            const QPoint centre = m_main->mapToGlobal(m_main->rect().center());
            m_busy->move(centre - QPoint(m_busy->width() / 2, m_busy->height() / 2));
        }
        m_busy->show();
    }
}

// As a destructor, this also runs during unwinding when the guarded work throws.
BusyWindowGuard::~BusyWindowGuard()
{
    if (m_main)
        m_main->setEnabled(true);
    if (m_busy)
        m_busy->hide();
}
