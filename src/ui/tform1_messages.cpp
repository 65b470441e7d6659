// The message grid's detail windows and the jump from a search hit to its context.
#include "ui/tform1.h"

void TForm1::cxGridDBTableView1CellDblClick() {}
void TForm1::N1Click() {}
