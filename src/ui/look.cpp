/*
 * Gives the whole application its look. The compiled-in resources are registered, then the Fusion
 * style, the slate palette and the window icon are set, and the style sheet is read from the
 * resources last. When that sheet cannot be opened the function returns false, with everything
 * else already applied.
 */
#include "ui/look.h"

#include "ui/artwork.h"

#include <QApplication>
#include <QFile>
#include <QPalette>
#include <QStyle>

static void initResources()
{
    // The resources live in a static library; this keeps them linked in.
    Q_INIT_RESOURCE(talvoro);
}

QPalette SlatePalette()
{
    const QColor face(230, 234, 239);
    const QColor text(30, 38, 50);
    QPalette pal;
    pal.setColor(QPalette::Window, face);
    pal.setColor(QPalette::WindowText, text);
    pal.setColor(QPalette::Base, Qt::white);
    pal.setColor(QPalette::AlternateBase, QColor(245, 245, 245));
    pal.setColor(QPalette::Text, text);
    pal.setColor(QPalette::Button, QColor(236, 239, 243));
    pal.setColor(QPalette::ButtonText, text);
    pal.setColor(QPalette::BrightText, Qt::white);
    pal.setColor(QPalette::Highlight, QColor(83, 109, 165));
    pal.setColor(QPalette::HighlightedText, Qt::white);
    pal.setColor(QPalette::ToolTipBase, QColor(246, 248, 251));
    pal.setColor(QPalette::ToolTipText, text);
    pal.setColor(QPalette::PlaceholderText, QColor(140, 148, 160));
    pal.setColor(QPalette::Link, Qt::blue);
    pal.setColor(QPalette::Light, Qt::white);
    pal.setColor(QPalette::Midlight, QColor(242, 244, 247));
    pal.setColor(QPalette::Mid, QColor(176, 186, 199));
    pal.setColor(QPalette::Dark, QColor(140, 152, 168));
    pal.setColor(QPalette::Shadow, QColor(90, 100, 115));
    const QColor disabled(150, 156, 165);
    // setColor without a group above sets every group, so only these three text roles and Base
    // differ when disabled.
    for (auto role : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText})
        pal.setColor(QPalette::Disabled, role, disabled);
    pal.setColor(QPalette::Disabled, QPalette::Base, QColor(240, 242, 245));
    return pal;
}

bool ApplyApplicationLook(QApplication &app)
{
    // Registered first, since the style sheet is read from a resource path below.
    initResources();
    QApplication::setStyle(QStringLiteral("Fusion"));
    QApplication::setPalette(SlatePalette());
    QApplication::setWindowIcon(Artwork::WindowIcon());
    QFile qss(QStringLiteral(":/talvoro.qss"));
    // Style, palette and icon stay applied when this fails.
    if (!qss.open(QIODevice::ReadOnly))
        return false;
    // The sheet is decoded as UTF-8.
    app.setStyleSheet(QString::fromUtf8(qss.readAll()));
    return true;
}
