#include "ui/tform7.h"

TForm7 *Form7 = nullptr;

TForm7::TForm7(QWidget *owner) : QWidget(owner, Qt::Tool | Qt::FramelessWindowHint)
{
    setObjectName(QStringLiteral("Form7"));
    resize(382, 105);
}
