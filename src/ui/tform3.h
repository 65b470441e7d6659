#pragma once

#include "ui/seams.h"

#include <QByteArray>
#include <QDialog>

class QFrame;
class QPushButton;
class ScaledPicture;

// The picture window: one message picture, fitted to the window, which can be
// saved as a JPEG file.
class TForm3 : public QDialog
{
    Q_OBJECT
public:
    explicit TForm3(QWidget *owner = nullptr);
    ~TForm3() override;

    // Loads a JPEG file into Image1; anything that is not a readable JPEG
    // leaves Image1 empty. The file's bytes are kept for saving.
    bool LoadPicture(const QString &path);
    // The JPEG data shown (empty without a picture).
    const QByteArray &PictureData() const { return m_jpeg; }

    void FormClose();

    ScaledPicture *Image1 = nullptr;
    QFrame *Panel1 = nullptr;
    QPushButton *BitBtn5 = nullptr;
    QFrame *Panel2 = nullptr;
    QPushButton *BitBtn2 = nullptr;
    // What the save dialog shows; keeps the last chosen name.
    SaveFileRequest SavePictureDialog1;

public slots:
    void BitBtn2Click();
    void BitBtn5Click();
    void Image1Click();
    // Every way of closing (the buttons, the picture, the close box, Esc) ends here.
    void done(int result) override;

private:
    QByteArray m_jpeg;
};

// The picture window while it exists.
extern TForm3 *Form3;

// The name a picture is saved under: the chosen name with its extension (the
// part of the file name after its last dot) replaced by ".jpg", or ".jpg"
// added when the file name has no dot.
QString PictureSaveName(const QString &chosen);

// Brings the picture window to the front, or creates it over the main window
// with the JPEG file at picturePath (empty: no picture) and shows it modally;
// returns when it has closed.
void OpenPictureWindow(QWidget *mainWindow, const QString &picturePath);
