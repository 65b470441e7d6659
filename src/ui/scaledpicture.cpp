#include "ui/scaledpicture.h"

#include <QPixmap>
#include <QResizeEvent>

namespace {

// Smooth scaling of a photo of millions of pixels to a window's size costs more
// than a resize step may take; sampling it down to twice the target first and
// smoothing only that keeps the look at a fraction of the cost.
QImage scaleForDisplay(const QImage &image, const QSize &target)
{
    const QSize twice = target * 2;
    if (image.width() > twice.width() && image.height() > twice.height()) {
        const QImage rough = image.scaled(twice, Qt::IgnoreAspectRatio, Qt::FastTransformation);
        return rough.scaled(target, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    }
    return image.scaled(target, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
}

} // namespace

ScaledPicture::ScaledPicture(QWidget *parent) : ClickableLabel(parent)
{
    setAlignment(Qt::AlignLeft | Qt::AlignTop);
    // The picture follows the widget, never the other way round: a large
    // pixmap must not hold the window open wider than the user made it.
    setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Ignored);
    setMinimumSize(0, 0);
}

void ScaledPicture::setImage(const QImage &image)
{
    m_image = image;
    m_shownSize = QSize();
    updatePixmap();
}

void ScaledPicture::clearImage()
{
    m_image = QImage();
    m_shownSize = QSize();
    clear();
}

void ScaledPicture::resizeEvent(QResizeEvent *event)
{
    ClickableLabel::resizeEvent(event);
    updatePixmap();
}

void ScaledPicture::updatePixmap()
{
    if (m_image.isNull())
        return;
    const QSize target = m_image.size().scaled(size(), Qt::KeepAspectRatio);
    if (target == m_shownSize)
        return;
    m_shownSize = target;
    if (target.isEmpty()) {
        clear();
        return;
    }
    setPixmap(QPixmap::fromImage(scaleForDisplay(m_image, target)));
}
