/*
 * Paints a two-column illustrated help picture into an image. The left column shows how to export
 * a folder with a phone management tool, and the right shows how to open that folder and pick an
 * account in this program. DrawHelpPicture stacks headings, wrapped paragraphs and sketches from
 * top to bottom. Each helper draws at a given position and returns the y below what it drew, so
 * the next item goes under it. The left column's x comes from the link spot passed in, so the
 * first sentence fits around a link drawn elsewhere. All visible wording passes through
 * translation.
 */
#include "ui/helppicture.h"

#include "ui/uifonts.h"

#include <QCoreApplication>
#include <QFontMetricsF>
#include <QPainter>
#include <QPainterPath>
#include <QPixmap>
#include <QTextLayout>
#include <QtMath>

#include <cmath>

namespace {

// Colours of the picture.
const QColor kHeading(206, 17, 17);
const QColor kText(96, 96, 96);
const QColor kMark(232, 16, 16);
const QColor kInk(51, 51, 51);
const QColor kFaint(150, 158, 168);
const QColor kFrame(184, 194, 204);
const QColor kPanel(244, 247, 250);
const QColor kNav(232, 238, 245);
const QColor kSelect(59, 125, 216);
const QColor kLink(31, 71, 163);

// Geometry of the two columns: headings hang out to the left of the steps.
constexpr int kColumnWidth = HelpPictureWidth / 2;
// Headings start this far into each column; the steps start at leftX, which DrawHelpPicture works
// out.
constexpr int kHeadingIndent = 16;
// Width of every paragraph and of each sketch except the contact list, which is 250 wide.
constexpr int kStepWidth = 320;
// A fixed line advance used by paragraph, whatever the font's own line spacing.
constexpr qreal kLineHeight = 17;
constexpr qreal kParagraphGap = 3;
constexpr qreal kSketchGap = 6;

// Sizes are in pixels, not points, so the layout does not change with screen DPI. Qt falls back
// through the family list for glyphs a family lacks.
QFont cjkFont(int pixelSize, bool bold = false)
{
    QFont f;
    f.setFamilies(CjkFontFamilies());
    f.setPixelSize(pixelSize);
    f.setBold(bold);
    f.setHintingPreference(QFont::PreferFullHinting);
    f.setStyleStrategy(QFont::PreferAntialias);
    return f;
}

QFont textFont() { return cjkFont(12); }
QFont smallFont() { return cjkFont(11); }

// The picture's texts in the interface's language (marked for lupdate where
// they are written); the sketches of the window read as the window does.
QString HelpText(const char *chinese)
{
    // The context must match the one in the QT_TRANSLATE_NOOP markers, or the extracted
    // translations are never found. The markers only flag literals for extraction; the lookup
    // happens here.
    return QCoreApplication::translate("HelpPicture", chinese);
}

// Draws text wrapped to width, its first line starting firstIndent further
// right; returns the y below the last line.
qreal paragraph(QPainter &p, const QString &text, qreal x, qreal top, qreal width, qreal firstIndent = 0,
                const QColor &color = kText)
{
    QTextLayout layout(text, textFont());
    QTextOption option;
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout.setTextOption(option);
    layout.beginLayout();
    qreal y = top;
    // The first line is narrowed by firstIndent and shifted right by it; later lines use the full
    // width. Each line moves y down by kLineHeight, so three lines from top 100 return 151.
    for (bool first = true;; first = false) {
        QTextLine line = layout.createLine();
        if (!line.isValid())
            break;
        const qreal indent = first ? firstIndent : 0;
        line.setLineWidth(width - indent);
        line.setPosition(QPointF(x + indent, y));
        y += kLineHeight;
    }
    layout.endLayout();
    p.setPen(color);
    // Lines were given absolute positions, so the layout is drawn at the origin.
    layout.draw(&p, QPointF());
    return y;
}

void text(QPainter &p, qreal x, qreal baseline, const QString &s, const QFont &font, const QColor &color = kInk)
{
    p.setFont(font);
    p.setPen(color);
    p.drawText(QPointF(x, baseline), s);
}

qreal textWidth(const QString &s, const QFont &font)
{
    return QFontMetricsF(font).horizontalAdvance(s);
}

// The baseline that centres a line of the font vertically in the band.
qreal centredBaseline(const QFont &font, qreal top, qreal height)
{
    const QFontMetricsF fm(font);
    // With ascent 11 and descent 3 in an 18-pixel band at top 0: 0 + (18 − 14) / 2 + 11 = 13.
    return top + (height - fm.ascent() - fm.descent()) / 2 + fm.ascent();
}

void frame(QPainter &p, const QRectF &r, const QColor &fill = kPanel)
{
    p.setPen(QPen(kFrame, 1));
    p.setBrush(fill);
    // Inset by half a pixel so the one-pixel border lands on whole pixels instead of blurring
    // across two.
    p.drawRoundedRect(r.adjusted(0.5, 0.5, -0.5, -0.5), 3, 3);
    // The brush is reset so that later shapes are not filled.
    p.setBrush(Qt::NoBrush);
}

// The red ring that marks where to click.
void ring(QPainter &p, const QPointF &centre, qreal rx, qreal ry)
{
    p.setPen(QPen(kMark, 2));
    p.setBrush(Qt::NoBrush);
    p.drawEllipse(centre, rx, ry);
}

void arrowLeft(QPainter &p, const QPointF &from, const QPointF &to)
{
    p.setPen(QPen(kMark, 1.6, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.drawLine(from, to);
    // Two short strokes running back to the right from the tip form the head, so the arrow points
    // left.
    p.drawLine(to, to + QPointF(5, -3.5));
    p.drawLine(to, to + QPointF(5, 3.5));
}

void folderIcon(QPainter &p, qreal x, qreal y)
{
    // A 14 by 10 body with a tab raised at its top left, placed from (x, y).
    QPainterPath path;
    path.moveTo(x, y + 2);
    path.lineTo(x + 5, y + 2);
    path.lineTo(x + 6.5, y + 3.5);
    path.lineTo(x + 14, y + 3.5);
    path.lineTo(x + 14, y + 12);
    path.lineTo(x, y + 12);
    path.closeSubpath();
    p.setPen(QPen(QColor(196, 146, 38), 1));
    p.setBrush(QColor(244, 196, 82));
    p.drawPath(path);
    p.setBrush(Qt::NoBrush);
}

void fileIcon(QPainter &p, qreal x, qreal y)
{
    // A page with its top right corner cut off; the two extra lines draw the fold.
    QPainterPath path;
    path.moveTo(x + 2, y);
    path.lineTo(x + 9, y);
    path.lineTo(x + 12, y + 3);
    path.lineTo(x + 12, y + 13);
    path.lineTo(x + 2, y + 13);
    path.closeSubpath();
    p.setPen(QPen(QColor(140, 150, 162), 1));
    p.setBrush(Qt::white);
    p.drawPath(path);
    p.drawLine(QPointF(x + 9, y), QPointF(x + 9, y + 3));
    p.drawLine(QPointF(x + 9, y + 3), QPointF(x + 12, y + 3));
    p.setBrush(Qt::NoBrush);
}

// The small blue "i" that the main window puts before its hints.
void hintIcon(QPainter &p, qreal x, qreal y)
{
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(66, 133, 214));
    p.drawEllipse(QRectF(x, y, 12, 12));
    p.setBrush(Qt::NoBrush);
    p.setPen(QPen(Qt::white, 1.6, Qt::SolidLine, Qt::RoundCap));
    p.drawPoint(QPointF(x + 6, y + 3.2));
    p.drawLine(QPointF(x + 6, y + 5.6), QPointF(x + 6, y + 9.2));
}

void checkMark(QPainter &p, const QRectF &box)
{
    p.setPen(QPen(QColor(112, 124, 138), 1));
    p.setBrush(Qt::white);
    p.drawRect(box.adjusted(0.5, 0.5, -0.5, -0.5));
    p.setBrush(Qt::NoBrush);
    p.setPen(QPen(QColor(30, 110, 40), 1.8, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    // Three points of a tick, set inside the box.
    const QPointF pts[] = {box.topLeft() + QPointF(2.5, 5.5), box.topLeft() + QPointF(4.8, 8.2),
                           box.topLeft() + QPointF(9, 2.8)};
    p.drawPolyline(pts, 3);
}

// A name that the picture must not show readably: drawn small and smeared.
void blurredName(QPainter &p, const QRectF &cell, const QString &name)
{
    // Renders the name sharply into a transparent image the size of the cell, shrinks it to a
    // third and scales it back up smoothly, which smears the glyphs. A 100 by 15 cell goes to 33
    // by 5 and back. qMax keeps at least one pixel for tiny cells.
    const QFont font = smallFont();
    QImage sharp(int(cell.width()), int(cell.height()), QImage::Format_ARGB32_Premultiplied);
    sharp.fill(Qt::transparent);
    {
        QPainter q(&sharp);
        q.setRenderHint(QPainter::TextAntialiasing);
        text(q, 0, centredBaseline(font, 0, cell.height()), name, font, kInk);
    }
    const QImage small = sharp.scaled(qMax(1, sharp.width() / 3), qMax(1, sharp.height() / 3), Qt::IgnoreAspectRatio,
                                      Qt::SmoothTransformation);
    const QImage smeared = small.scaled(sharp.size(), Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    p.drawImage(cell.topLeft(), smeared);
}

// ---- Left column: exporting the folder with the phone tool ----

// The phone tool: the phone's 应用程序 page and WeChat's row with its buttons.
qreal sketchPhoneTool(QPainter &p, qreal x, qreal y)
{
    const QRectF r(x, y, kStepWidth, 60);
    frame(p, r);
    const QFont small = smallFont();

    // The phone's entry with its selected page.
    const QRectF nav(r.left() + 1, r.top() + 1, 80, r.height() - 2);
    p.fillRect(nav, kNav);
    p.setPen(QPen(kFrame, 1));
    p.drawLine(QPointF(nav.right() + 0.5, nav.top()), QPointF(nav.right() + 0.5, nav.bottom()));
    p.setPen(QPen(QColor(70, 80, 92), 1.2));
    p.drawRoundedRect(QRectF(nav.left() + 7, nav.top() + 5, 8, 14), 1.5, 1.5);
    text(p, nav.left() + 21, nav.top() + 16, QStringLiteral("iPhone"), small);
    const QRectF tab(nav.left() + 3, nav.top() + 25, nav.width() - 6, 18);
    p.setPen(Qt::NoPen);
    p.setBrush(kSelect);
    p.drawRoundedRect(tab, 2, 2);
    p.setBrush(Qt::NoBrush);
    p.setFont(small);
    p.setPen(Qt::white);
    // The text is centred in the selected tab, in white on the selection blue.
    p.drawText(tab, Qt::AlignCenter, HelpText(QT_TRANSLATE_NOOP("HelpPicture", "应用程序")));
    // A plain bar standing in for further entries.
    p.fillRect(QRectF(nav.left() + 12, nav.top() + 49, 44, 4), QColor(205, 213, 223));

    // WeChat's row.
    const QRectF row(nav.right() + 2, r.top() + 14, r.right() - nav.right() - 4, 34);
    p.fillRect(row, QColor(226, 237, 251));
    const QRectF icon(row.left() + 8, row.top() + 3, 28, 28);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(26, 173, 25));
    p.drawRoundedRect(icon, 6, 6);
    p.setBrush(Qt::white);
    p.setPen(QPen(QColor(26, 173, 25), 1.2));
    p.drawEllipse(QRectF(icon.left() + 4, icon.top() + 6, 14, 11));
    p.drawEllipse(QRectF(icon.left() + 11, icon.top() + 11, 12, 10));
    p.setBrush(Qt::NoBrush);
    text(p, icon.right() + 8, row.top() + 15, HelpText(QT_TRANSLATE_NOOP("HelpPicture", "微信")), textFont());
    text(p, icon.right() + 8, row.top() + 29, QStringLiteral("4.3.2"), small, kFaint);

    // Three round buttons: update, remove, and the folder to click.
    const qreal cy = row.center().y();
    // Button centres measured back from the row's right edge; only the last, the folder, gets the
    // red ring.
    const qreal xs[] = {row.right() - 76, row.right() - 50, row.right() - 22};
    for (qreal cx : xs) {
        p.setPen(QPen(QColor(150, 162, 176), 1));
        p.setBrush(QColor(250, 251, 253));
        p.drawEllipse(QPointF(cx, cy), 9, 9);
    }
    p.setBrush(Qt::NoBrush);
    const QPen glyph(QColor(84, 100, 120), 1.4, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
    p.setPen(glyph);
    // An upward arrow on the first button, and a bin with its lid on the second.
    p.drawLine(QPointF(xs[0], cy + 4), QPointF(xs[0], cy - 4));
    p.drawLine(QPointF(xs[0], cy - 4), QPointF(xs[0] - 3, cy - 1));
    p.drawLine(QPointF(xs[0], cy - 4), QPointF(xs[0] + 3, cy - 1));
    p.drawRect(QRectF(xs[1] - 3, cy - 2, 6, 7));
    p.drawLine(QPointF(xs[1] - 4.5, cy - 3.5), QPointF(xs[1] + 4.5, cy - 3.5));
    folderIcon(p, xs[2] - 7, cy - 7);
    ring(p, QPointF(xs[2], cy), 14, 13);
    return r.bottom();
}

// The tool's document manager with WeChat's folder; Documents is the one.
qreal sketchFileBrowser(QPainter &p, qreal x, qreal y)
{
    const qreal rowH = 18;
    // Height is a 20-pixel title bar, an 18-pixel column head, six 18-pixel rows and 4 spare,
    // which makes 150.
    const QRectF r(x, y, kStepWidth, 20 + 18 + 6 * rowH + 4);
    frame(p, r, Qt::white);
    const QFont small = smallFont();
    const QFont font = textFont();

    const QRectF bar(r.left() + 1, r.top() + 1, r.width() - 2, 19);
    p.fillRect(bar, kNav);
    text(p, bar.left() + 8, centredBaseline(small, bar.top(), bar.height()), HelpText(QT_TRANSLATE_NOOP("HelpPicture", "文档管理")), small);
    const QRectF head(r.left() + 1, bar.bottom(), r.width() - 2, 18);
    p.fillRect(head, QColor(248, 249, 251));
    p.setPen(QPen(QColor(222, 227, 233), 1));
    p.drawLine(QPointF(head.left(), head.bottom() + 0.5), QPointF(head.right(), head.bottom() + 0.5));
    const qreal nameX = r.left() + 30;
    const qreal typeX = r.right() - 58;
    text(p, nameX, centredBaseline(small, head.top(), head.height()), HelpText(QT_TRANSLATE_NOOP("HelpPicture", "名称")), small, kFaint);
    text(p, typeX, centredBaseline(small, head.top(), head.height()), HelpText(QT_TRANSLATE_NOOP("HelpPicture", "类型")), small, kFaint);

    // A fixed sample listing; the folder flag picks both the icon and the type label.
    struct Entry { const char16_t *name; bool folder; };
    const Entry entries[] = {{u"Documents", true},  {u"Library", true},       {u"MicroMessenger.app", true},
                             {u"tmp", true},        {u"iTunesArtwork", false}, {u"iTunesMetadata.plist", false}};
    qreal top = head.bottom() + 2;
    for (const Entry &e : entries) {
        const QString name = QString::fromUtf16(e.name);
        if (e.folder)
            folderIcon(p, r.left() + 10, top + 2);
        else
            fileIcon(p, r.left() + 11, top + 2);
        const qreal base = centredBaseline(font, top, rowH);
        text(p, nameX, base, name, font);
        text(p, typeX, base, e.folder ? HelpText(QT_TRANSLATE_NOOP("HelpPicture", "文件夹")) : HelpText(QT_TRANSLATE_NOOP("HelpPicture", "文件")), small, kFaint);
        // Only this row gets the ring, a left arrow and a red label. The tip sits 17 pixels past
        // the name, the arrow runs 26 pixels to it, and the label starts 5 pixels after the
        // arrow's tail.
        if (name == QLatin1String("Documents")) {
            const qreal w = textWidth(name, font);
            // Radii are half the name's width plus 8 across and 11 down, so the ring clears the
            // text.
            ring(p, QPointF(nameX + w / 2, top + rowH / 2), w / 2 + 8, rowH / 2 + 2);
            const qreal tip = nameX + w + 17;
            arrowLeft(p, QPointF(tip + 26, top + rowH / 2), QPointF(tip, top + rowH / 2));
            text(p, tip + 31, base, HelpText(QT_TRANSLATE_NOOP("HelpPicture", "记录文件夹")), cjkFont(12, true), kMark);
        }
        top += rowH;
    }
    return r.bottom();
}

// ---- Right column: opening the folder in this program ----

// The main window's folder row: its hint and the edit with the "..." button.
qreal sketchFolderRow(QPainter &p, qreal x, qreal y)
{
    // 44 pixels tall: a hint line above and the edit with its button below.
    const QRectF r(x, y, kStepWidth, 44);
    frame(p, r);
    const QFont small = smallFont();
    hintIcon(p, r.left() + 8, r.top() + 5);
    text(p, r.left() + 25, centredBaseline(small, r.top() + 2, 18), HelpText(QT_TRANSLATE_NOOP("HelpPicture", "点击这里可以选取需要查询的记录文件")), small);
    // The edit stops 32 pixels short of the frame's right edge, and its browse button sits inside
    // the edit's right end.
    const QRectF edit(r.left() + 8, r.top() + 22, r.width() - 40, 17);
    p.setPen(QPen(QColor(138, 155, 176), 1));
    p.setBrush(Qt::white);
    p.drawRect(edit.adjusted(0.5, 0.5, -0.5, -0.5));
    text(p, edit.left() + 5, centredBaseline(small, edit.top(), edit.height()), QStringLiteral("/home/user/20121107"),
         small, kFaint);
    const QRectF button(edit.right() - 18, edit.top() + 2, 16, edit.height() - 4);
    p.setPen(QPen(QColor(160, 172, 186), 1));
    p.setBrush(QColor(234, 239, 245));
    p.drawRect(button.adjusted(0.5, 0.5, -0.5, -0.5));
    p.setBrush(QColor(70, 80, 92));
    p.setPen(Qt::NoPen);
    // Three dots 3.5 pixels apart make the ellipsis.
    for (int i = -1; i <= 1; ++i)
        p.drawEllipse(QPointF(button.center().x() + i * 3.5, button.center().y() + 1), 1, 1);
    p.setBrush(Qt::NoBrush);
    ring(p, button.center(), 14, 11);
    return r.bottom();
}

// The main window's account row: hint, copy link, remember box and the combo.
qreal sketchAccountRow(QPainter &p, qreal x, qreal y)
{
    const QRectF r(x, y, kStepWidth, 44);
    frame(p, r);
    const QFont small = smallFont();
    // The combo starts 56 pixels in, which leaves room for the check box and its label, and ends
    // 30 pixels before the frame's right edge.
    const QRectF combo(r.left() + 56, r.top() + 22, r.width() - 86, 17);
    hintIcon(p, combo.left(), r.top() + 5);
    const qreal hintBase = centredBaseline(small, r.top() + 2, 18);
    text(p, combo.left() + 17, hintBase, HelpText(QT_TRANSLATE_NOOP("HelpPicture", "这里是用户码，多用户可以选择登录")), small);
    QFont link = small;
    link.setUnderline(true);
    // The copy link is right-aligned to the combo's right edge, on the hint's baseline.
    text(p, combo.right() - textWidth(HelpText(QT_TRANSLATE_NOOP("HelpPicture", "复制")), link), hintBase, HelpText(QT_TRANSLATE_NOOP("HelpPicture", "复制")), link, kLink);

    const QRectF box(r.left() + 8, combo.top() + 3, 11, 11);
    checkMark(p, box);
    text(p, box.right() + 4, centredBaseline(small, combo.top(), combo.height()), HelpText(QT_TRANSLATE_NOOP("HelpPicture", "记忆")), small);

    p.setPen(QPen(QColor(138, 155, 176), 1));
    p.setBrush(Qt::white);
    p.drawRect(combo.adjusted(0.5, 0.5, -0.5, -0.5));
    const QRectF button(combo.right() - 16, combo.top() + 1, 15, combo.height() - 2);
    // The clip ends 2 pixels before the drop button, so the long value is cut there instead of
    // running under it. save and restore remove the clip afterwards.
    p.save();
    p.setClipRect(QRectF(combo.left() + 1, combo.top(), button.left() - combo.left() - 3, combo.height()));
    text(p, combo.left() + 4, centredBaseline(small, combo.top(), combo.height()),
         QStringLiteral("5d41402abc4b2a76b9719d911017c592"), small);
    p.restore();
    p.fillRect(button, QColor(234, 239, 245));
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(70, 80, 92));
    const QPointF c = button.center();
    // A small downward triangle centred on the drop button.
    const QPointF tri[] = {c + QPointF(-3.5, -1.5), c + QPointF(3.5, -1.5), c + QPointF(0, 2.5)};
    p.drawPolygon(tri, 3);
    p.setBrush(Qt::NoBrush);
    ring(p, c, 13, 11);
    return r.bottom();
}

// The contact list: names (smeared) and the time of each last conversation.
qreal sketchContactList(QPainter &p, qreal x, qreal y)
{
    const qreal rowH = 15;
    // 250 pixels wide; an 18-pixel head plus three 15-pixel rows and 2 spare makes 65 tall.
    const QRectF r(x, y, 250, 18 + 3 * rowH + 2);
    frame(p, r, Qt::white);
    const QFont small = smallFont();
    // The time column starts 112 pixels in.
    const qreal split = r.left() + 112;
    const QRectF head(r.left() + 1, r.top() + 1, r.width() - 2, 17);
    p.fillRect(head, QColor(238, 242, 247));
    text(p, r.left() + 8, centredBaseline(small, head.top(), head.height()), HelpText(QT_TRANSLATE_NOOP("HelpPicture", "好友名")), small);
    text(p, split + 8, centredBaseline(small, head.top(), head.height()), HelpText(QT_TRANSLATE_NOOP("HelpPicture", "上次更新")), small);

    struct Row { const char16_t *name; const char *time; };
    const Row rows[] = {{u"陈小雨", "2012-08-24 00:17:16"},
                        {u"Kevin 王", "2012-08-23 21:40:05"},
                        {u"老同学群", "2012-08-22 09:12:48"}};
    qreal top = head.bottom();
    bool first = true;
    for (const Row &row : rows) {
        const QRectF band(r.left() + 1, top, r.width() - 2, rowH);
        // Only the first row is filled, standing for the selected contact.
        if (first)
            p.fillRect(band, QColor(214, 230, 250));
        // Every name goes through blurredName and is never drawn readable; the times are drawn
        // plainly.
        blurredName(p, QRectF(r.left() + 8, top, split - r.left() - 12, rowH), QString::fromUtf16(row.name));
        text(p, split + 8, centredBaseline(small, top, rowH), QString::fromLatin1(row.time), small);
        top += rowH;
        first = false;
    }
    p.setPen(QPen(QColor(222, 227, 233), 1));
    // The column divider is drawn after the rows, so it lies over the first row's fill.
    p.drawLine(QPointF(split + 0.5, r.top() + 1), QPointF(split + 0.5, r.bottom() - 1));
    return r.bottom();
}

} // namespace

QImage DrawHelpPicture(const HelpLinkSpot &spot, qreal ratio)
{
    // Drawn in layout pixels at the device-pixel ratio asked for.
    ratio = qMax<qreal>(1.0, ratio);
    // Device pixels are rounded up: a layout width of 301 at ratio 1.5 gives 452.
    QImage image(qCeil(HelpPictureWidth * ratio), qCeil(HelpPictureHeight * ratio), QImage::Format_ARGB32_Premultiplied);
    // With the ratio set, the painter works in layout pixels and Qt maps them to device pixels.
    image.setDevicePixelRatio(ratio);
    image.fill(Qt::white);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::TextAntialiasing);
    p.setRenderHint(QPainter::SmoothPixmapTransform);

    const QFont heading = cjkFont(15, true);
    const qreal headingBase = 25;

    // The column divider.
    p.setPen(QPen(QColor(221, 227, 234), 1, Qt::DashLine));
    // Half-pixel offset keeps the one-pixel dashed line crisp; it stops 12 pixels short of the top
    // and bottom.
    p.drawLine(QPointF(kColumnWidth + 0.5, 12), QPointF(kColumnWidth + 0.5, HelpPictureHeight - 12));

    // Left column. The first step's sentence pins the column: it ends right
    // before the link and continues right after it, on the link's baseline.
    const QString lead = HelpText(QT_TRANSLATE_NOOP("HelpPicture", "1.将手机连接"));
    const qreal leadWidth = textWidth(lead, textFont());
    // leftX is chosen so the lead text ends 3 pixels before the link's left edge, floored to a
    // whole pixel. A link at 150 with an 80-pixel lead gives 67.
    const qreal leftX = std::floor(spot.rect.left() - 3 - leadWidth);
    text(p, kHeadingIndent, headingBase, HelpText(QT_TRANSLATE_NOOP("HelpPicture", "1.导出微信文件夹（无需越狱）")), heading, kHeading);
    // The top of a line whose baseline is the link's baseline, so the paragraph's first line sits
    // level with the link.
    const qreal lineTop = spot.baseline - QFontMetricsF(textFont()).ascent();
    // The sketch is placed at a fixed top; its bottom is not used, because the sentence's position
    // comes from the spot.
    sketchPhoneTool(p, leftX, 32);
    text(p, leftX, spot.baseline, lead, textFont(), kText);
    // firstIndent makes the first line resume 4 pixels after the link's right edge. With the link
    // ending at 230 and leftX at 67, the indent is 167 and the first line is 153 pixels wide.
    qreal y = paragraph(p, HelpText(QT_TRANSLATE_NOOP("HelpPicture", "在“应用程序”选项中找到微信，点击右侧“文档管理”（上图红圈图标）。")), leftX, lineTop,
                        kStepWidth, spot.rect.right() + 4 - leftX);
    // A sketch gap sits on each side of the file browser.
    y = sketchFileBrowser(p, leftX, y + kSketchGap) + kSketchGap;
    paragraph(p, HelpText(QT_TRANSLATE_NOOP("HelpPicture", "2.将“Documents”文件夹导出到电脑上，可改成任意文件名，建议改为备份日期，如：20121107")), leftX, y,
              kStepWidth);

    // Right column, steps indented like the left one.
    const qreal rightX = kColumnWidth + leftX;
    text(p, kColumnWidth + kHeadingIndent, headingBase, HelpText(QT_TRANSLATE_NOOP("HelpPicture", "2.打开微信文件夹")), heading, kHeading);
    // Starts at the same top as the left column's first sketch.
    y = sketchFolderRow(p, rightX, 32) + kSketchGap;
    y = paragraph(p, HelpText(QT_TRANSLATE_NOOP("HelpPicture", "1.点击上图红圈位置，选择第一步中备份出来的“Documents”文件夹")), rightX, y, kStepWidth);
    y = sketchAccountRow(p, rightX, y + kSketchGap) + kSketchGap;
    y = paragraph(p,
                  HelpText(QT_TRANSLATE_NOOP("HelpPicture", "2.如果选择的文件夹正确，在后面的下拉框里会显示登陆过的微信用户（MD5转码），"
                           "如果登陆过多位用户，请点击红圈位置选择。")),
                  rightX, y, kStepWidth);
    // An extra paragraph gap sets the last step apart from the one before it.
    y = paragraph(p, HelpText(QT_TRANSLATE_NOOP("HelpPicture", "3.最后点击按钮“读取该用户记录”。")), rightX, y + kParagraphGap, kStepWidth);
    y = sketchContactList(p, rightX, y + kSketchGap) + kSketchGap;
    paragraph(p, HelpText(QT_TRANSLATE_NOOP("HelpPicture", "4.左侧用户列表选择需要查看的用户。（可切换好友和群）")), rightX, y, kStepWidth);
    return image;
}

