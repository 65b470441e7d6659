// The conversation of the current contact, the search strip and the profile.
#include "ui/tform1.h"

void TForm1::BitBtn6Click() {}
void TForm1::cxGridDBTableView2CellClick() {}
void TForm1::cxGridDBTableView2KeyUp() {}
