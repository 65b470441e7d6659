// Writing the message grid to a workbook or a web page.
#include "ui/tform1.h"

void TForm1::cxButton1Click() {}
