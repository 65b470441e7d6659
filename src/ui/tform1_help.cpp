// The help and about windows as the main window opens them.
#include "ui/tform1.h"

#include <QTimer>

void TForm1::Timer1Timer()
{
    Timer1->stop();
}
void TForm1::dxBarButton19Click() {}
void TForm1::dxBarButton20Click() {}
