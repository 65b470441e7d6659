#pragma once

#include <QString>
#include <QWidget>

class QLabel;
class QTimer;

// The busy window's animated progress strip: a light-blue bar with white
// diagonal stripes moving along it, ten frames drawn in code.
class StripeStrip : public QWidget
{
    Q_OBJECT
public:
    static constexpr int FrameCount = 10;
    static constexpr int FrameDelayMs = 100;   // the strip's own timing per frame

    explicit StripeStrip(QWidget *parent = nullptr);

    // Speed in per cent of the strip's own frame timing.
    void setAnimationSpeed(int percent);
    int animationSpeed() const { return m_speed; }
    void setAnimate(bool on);
    bool animate() const;
    int frame() const { return m_frame; }
    // The interval between frames at the current speed.
    int frameInterval() const;
    // One frame as it is drawn, at the given device-pixel ratio.
    QImage frameImage(int frame, qreal ratio = 1.0) const;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    void advance();
    QTimer *m_timer;
    int m_speed = 100;
    int m_frame = 0;
};

// The light fill with the blue outline that makes the busy window's face.
class BusyShape : public QWidget
{
    Q_OBJECT
public:
    explicit BusyShape(QWidget *parent = nullptr);
    QColor brushColor() const { return m_fill; }
    QColor penColor() const { return m_pen; }
    int penWidth() const { return m_penWidth; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QColor m_fill;
    QColor m_pen;
    int m_penWidth;
};

// The busy window shown over the main window during long work; modal to it,
// so the main window takes no input meanwhile without changing its look.
class BusyWindow : public QWidget
{
    Q_OBJECT
public:
    explicit BusyWindow(QWidget *owner = nullptr);

    void placeOverOwner();
    // The one-line message, centred over the stripe strip.
    void showMessage(const QString &text);

protected:
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;

private:
    friend class BusyWindowGuard;

    BusyShape *m_face = nullptr;
    QLabel *m_message = nullptr;
    StripeStrip *m_stripes = nullptr;
};

extern BusyWindow *g_busyWindow;

// Runs long work behind the busy window: while it lives the busy window shows
// centred on the main window with the given message centred in it and the main window takes
// no input; when it ends, normally or by an error, the busy window is hidden
// and the main window takes input again.
class BusyWindowGuard
{
public:
    BusyWindowGuard(QWidget *mainWindow, BusyWindow *busy, const QString &text);
    ~BusyWindowGuard();
    BusyWindowGuard(const BusyWindowGuard &) = delete;
    BusyWindowGuard &operator=(const BusyWindowGuard &) = delete;

private:
    QWidget *m_main;
    BusyWindow *m_busy;
    bool m_disabledMain = false;
};
