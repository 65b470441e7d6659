#pragma once

#include <QWidget>

// The busy window shown over the disabled main window during long work.
class TForm7 : public QWidget
{
    Q_OBJECT
public:
    explicit TForm7(QWidget *owner = nullptr);
};

extern TForm7 *Form7;
