#pragma once

#include "ui/seams.h"

#include <QByteArray>
#include <QDialog>

class QFrame;
class QPushButton;
class ScaledPicture;

// The picture window: one message picture, fitted to the window, which can be
// saved as a JPEG file.
class PictureWindow : public QDialog
{
    Q_OBJECT
public:
    explicit PictureWindow(QWidget *owner = nullptr);
    ~PictureWindow() override;

    // Loads a JPEG file into m_picture; anything that is not a readable JPEG
    // leaves m_picture empty. The file's bytes are kept for saving.
    bool loadPicture(const QString &path);
    // The JPEG data shown (empty without a picture).
    const QByteArray &pictureData() const { return m_jpeg; }

    void forgetWindow();

public slots:
    void closeWindow();
    void savePicture();
    void closeFromPicture();
    // Every way of closing (the buttons, the picture, the close box, Esc) ends here.
    void done(int result) override;

private:
    ScaledPicture *m_picture = nullptr;
    QFrame *m_saveStrip = nullptr;
    QPushButton *m_saveButton = nullptr;
    QFrame *m_closeStrip = nullptr;
    QPushButton *m_closeButton = nullptr;
    // What the save dialog shows; keeps the last chosen name.
    SaveFileRequest m_saveRequest;
    QByteArray m_jpeg;
};

// The picture window while it exists.
extern PictureWindow *g_pictureWindow;

// The name a picture is saved under: the chosen name with its extension (the
// part of the file name after its last dot) replaced by ".jpg", or ".jpg"
// added when the file name has no dot.
QString PictureSaveName(const QString &chosen);

// Brings the picture window to the front, or creates it over the main window
// with the JPEG file at picturePath (empty: no picture) and shows it modally;
// returns when it has closed.
void OpenPictureWindow(QWidget *mainWindow, const QString &picturePath);
