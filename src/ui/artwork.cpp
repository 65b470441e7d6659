#include "ui/artwork.h"

#include <QGuiApplication>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QRadialGradient>
#include <QtMath>

// The icon files live in a resource of this static library; Qt's macro that
// registers it must be used outside any namespace.
static void initIconResource()
{
    Q_INIT_RESOURCE(icons);
}

namespace Artwork {

namespace {

// Pictures are drawn at the finest device-pixel ratio of the screens, so they
// stay crisp on a scaled screen; their size in the layout stays w x h.
qreal screenRatio()
{
    return qGuiApp ? qMax<qreal>(1.0, qGuiApp->devicePixelRatio()) : 1.0;
}

QPixmap blank(int w, int h, const QColor &ground = Qt::transparent)
{
    const qreal ratio = screenRatio();
    QPixmap pm(qCeil(w * ratio), qCeil(h * ratio));
    pm.setDevicePixelRatio(ratio);
    pm.fill(ground);
    return pm;
}

// A rounded speech bubble inside `r` whose tail points down and to the left.
QPainterPath bubblePath(const QRectF &r)
{
    const QRectF body(r.left(), r.top(), r.width(), r.height() * 0.80);
    QPainterPath path;
    path.addEllipse(body);
    QPainterPath tail;
    tail.moveTo(body.left() + body.width() * 0.22, body.bottom() - body.height() * 0.22);
    tail.lineTo(r.left() + r.width() * 0.10, r.bottom());
    tail.lineTo(body.left() + body.width() * 0.45, body.bottom() - body.height() * 0.06);
    tail.closeSubpath();
    return path.united(tail);
}

// A filled triangle with its tip at `tip`, pointing in direction `angle` (degrees).
void arrowHead(QPainter &p, QPointF tip, qreal angle, qreal size)
{
    const qreal a = qDegreesToRadians(angle);
    const QPointF back(tip.x() - size * qCos(a), tip.y() + size * qSin(a));
    const QPointF side(size * 0.6 * qSin(a), size * 0.6 * qCos(a));
    const QPointF pts[3] = {tip, back + side, back - side};
    p.drawPolygon(pts, 3);
}

QPixmap person(const QColor &color)
{
    QPixmap pm = blank(18, 18);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(color);
    p.drawEllipse(QRectF(5.5, 1.5, 7, 7));
    QPainterPath body;
    body.moveTo(2, 17);
    body.cubicTo(2, 11, 5, 9.5, 9, 9.5);
    body.cubicTo(13, 9.5, 16, 11, 16, 17);
    body.closeSubpath();
    p.drawPath(body);
    return pm;
}

} // namespace

QIcon WindowIcon()
{
    initIconResource();
    QIcon icon;
    for (int s : {16, 32, 48, 64, 128, 256})
        icon.addFile(QStringLiteral(":/icons/talvoro-%1.png").arg(s), QSize(s, s));
    return icon;
}

QPixmap SearchGlyph()
{
    QPixmap pm = blank(16, 16);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    // Handle first, so the lens rim lies over its end.
    p.setPen(QPen(QColor(92, 64, 40), 3, Qt::SolidLine, Qt::RoundCap));
    p.drawLine(QPointF(10, 10), QPointF(14, 14));
    QRadialGradient glass(QPointF(5, 5), 6);
    glass.setColorAt(0, QColor(235, 246, 255));
    glass.setColorAt(1, QColor(150, 196, 232));
    p.setBrush(glass);
    p.setPen(QPen(QColor(44, 72, 110), 1.6));
    p.drawEllipse(QPointF(6.5, 6.5), 4.6, 4.6);
    return pm;
}

QPixmap ExportGlyph()
{
    QPixmap pm = blank(16, 16);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    // The window: a title bar over a white body.
    const QRectF win(0.5, 3.5, 11, 11);
    p.setPen(QPen(QColor(70, 90, 120), 1));
    p.setBrush(Qt::white);
    p.drawRect(win);
    p.fillRect(QRectF(1, 4, 10, 2.5), QColor(84, 120, 178));
    // The arrow leaving it to the top right.
    const QColor red(139, 0, 0);
    p.setPen(QPen(red, 2, Qt::SolidLine, Qt::RoundCap));
    p.drawLine(QPointF(6, 10), QPointF(12.5, 3.5));
    p.setPen(Qt::NoPen);
    p.setBrush(red);
    arrowHead(p, QPointF(15.5, 0.5), 45, 6);
    return pm;
}

QPixmap ReadGlyph()
{
    QPixmap pm = blank(16, 16);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    const QColor red(139, 0, 0);
    p.setPen(Qt::NoPen);
    p.setBrush(red);
    p.drawRect(QRectF(5, 5, 6, 6));
    // One arrow head on each side, pointing outwards.
    arrowHead(p, QPointF(15.5, 8), 0, 3.5);
    arrowHead(p, QPointF(0.5, 8), 180, 3.5);
    arrowHead(p, QPointF(8, 0.5), 90, 3.5);
    arrowHead(p, QPointF(8, 15.5), 270, 3.5);
    return pm;
}

QPixmap RefreshGlyph()
{
    QPixmap pm = blank(16, 16);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    const QColor blue(16, 44, 128);
    p.setPen(QPen(blue, 2, Qt::SolidLine, Qt::FlatCap));
    p.setBrush(Qt::NoBrush);
    // A circle open at the top right; the arrow head closes it clockwise.
    const QRectF ring(2.5, 2.5, 11, 11);
    p.drawArc(ring, 70 * 16, 290 * 16);
    p.setPen(Qt::NoPen);
    p.setBrush(blue);
    const QPointF pts[3] = {QPointF(9.0, 0.0), QPointF(14.5, 3.2), QPointF(9.0, 6.6)};
    p.drawPolygon(pts, 3);
    return pm;
}

QPixmap EllipsisGlyph()
{
    // A small raised button face with the three dots, as the help picture shows it.
    QPixmap pm = blank(16, 16);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF face(0.5, 1.5, 15, 13);
    QLinearGradient g(face.topLeft(), face.bottomLeft());
    g.setColorAt(0, QColor(250, 252, 254));
    g.setColorAt(1, QColor(222, 229, 238));
    p.setPen(QPen(QColor(143, 157, 177), 1));
    p.setBrush(g);
    p.drawRoundedRect(face, 2, 2);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(40, 52, 70));
    for (qreal x : {4.5, 8.0, 11.5})
        p.drawEllipse(QPointF(x, 10), 1.1, 1.1);
    return pm;
}

QPixmap HintIcon()
{
    QPixmap pm = blank(16, 16);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(QColor(96, 124, 160), 1));
    p.setBrush(Qt::white);
    p.drawPath(bubblePath(QRectF(0.5, 0.5, 15, 15)));
    QFont f;
    f.setFamilies({QStringLiteral("DejaVu Sans"), QStringLiteral("Arial")});
    f.setPixelSize(10);
    f.setBold(true);
    p.setFont(f);
    p.setPen(QColor(24, 84, 200));
    p.drawText(QRectF(0.5, 0.5, 15, 12), Qt::AlignCenter, QStringLiteral("?"));
    return pm;
}

QPixmap DefaultAvatar()
{
    QPixmap pm = blank(65, 65, QColor(226, 226, 226));
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF r(10, 12, 45, 42);
    p.setPen(QPen(QColor(140, 196, 130), 1.2));
    p.setBrush(QColor(184, 228, 172));
    p.drawPath(bubblePath(r));
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(110, 170, 98));
    const qreal cy = r.top() + r.height() * 0.80 * 0.46;
    p.drawEllipse(QPointF(r.left() + r.width() * 0.35, cy), 3, 3);
    p.drawEllipse(QPointF(r.left() + r.width() * 0.65, cy), 3, 3);
    return pm;
}

QPixmap MaleIcon()
{
    return person(QColor(38, 120, 214));
}

QPixmap FemaleIcon()
{
    return person(QColor(240, 138, 36));
}

QIcon CloseButtonGlyph()
{
    auto cross = [](const QColor &ring, const QColor &fill) {
        QPixmap pm = blank(18, 18);
        QPainter p(&pm);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(QPen(ring, 1));
        p.setBrush(fill);
        p.drawEllipse(QRectF(1.5, 1.5, 15, 15));
        p.setPen(QPen(Qt::white, 2.2, Qt::SolidLine, Qt::RoundCap));
        p.drawLine(QPointF(6, 6), QPointF(12, 12));
        p.drawLine(QPointF(12, 6), QPointF(6, 12));
        return pm;
    };
    QIcon icon;
    icon.addPixmap(cross(QColor(170, 20, 20), QColor(222, 44, 44)), QIcon::Normal);
    icon.addPixmap(cross(QColor(150, 150, 150), QColor(190, 190, 190)), QIcon::Disabled);
    return icon;
}

} // namespace Artwork
