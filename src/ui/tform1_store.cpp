// Opening the account's store and building the contact list.
#include "ui/tform1.h"

void TForm1::BitBtn5Click() {}
void TForm1::cxButton2Click() {}
void TForm1::FormClose() {}
