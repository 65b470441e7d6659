#include "ui/shakesound.h"

#include <QApplication>

#ifdef TALVORO_HAVE_MULTIMEDIA
#include <QPointer>
#include <QSoundEffect>
#include <QUrl>
#endif

// The sound lives in a static library: name its resource so the linker keeps it.
static void initSoundResource()
{
    Q_INIT_RESOURCE(sounds);
}

QString ShakeSoundResource()
{
    static const bool registered = (initSoundResource(), true);
    Q_UNUSED(registered);
    return QStringLiteral(":/sounds/shake.wav");
}

void PlayShakeSound()
{
#ifdef TALVORO_HAVE_MULTIMEDIA
    // One effect for the whole run: it loads once and plays on each click.
    static QPointer<QSoundEffect> effect;
    static bool waitingToPlay = false;
    if (!effect) {
        effect = new QSoundEffect(qApp);
        QObject::connect(effect, &QSoundEffect::statusChanged, effect, [] {
            if (effect->status() == QSoundEffect::Error && waitingToPlay)
                QApplication::beep();
            if (effect->status() != QSoundEffect::Loading)
                waitingToPlay = false;
        });
        effect->setSource(QUrl(QStringLiteral("qrc") + ShakeSoundResource()));
    }
    switch (effect->status()) {
    case QSoundEffect::Error:
        QApplication::beep();
        return;
    case QSoundEffect::Ready:
        break;
    default:
        // Still loading: it plays once loaded, or beeps if loading fails.
        waitingToPlay = true;
        break;
    }
    effect->play();
#else
    QApplication::beep();
#endif
}
