// The update check and the banner.
#include "ui/tform1.h"

void TForm1::StartUpdateCheck() {}
void TForm1::Image6Click() {}
