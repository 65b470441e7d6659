#pragma once

#include "ui/clickablelabel.h"

#include <QImage>
#include <QSize>

// A picture shown at the largest size that fits the widget with its aspect
// ratio kept, in the top-left corner, and rescaled whenever the widget is
// resized. It holds the decoded picture once; the shown pixmap is made only for
// the current size, so a large photo never lives in several full-size copies.
class ScaledPicture : public ClickableLabel
{
    Q_OBJECT
public:
    explicit ScaledPicture(QWidget *parent = nullptr);

    void setImage(const QImage &image);
    void clearImage();
    bool hasImage() const { return !m_image.isNull(); }
    const QImage &image() const { return m_image; }
    // The size the picture is shown at now (empty without a picture).
    QSize shownSize() const { return m_shownSize; }

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    void updatePixmap();

    QImage m_image;
    QSize m_shownSize;
};
