// The conversation of the current contact, the search strip and the profile.
#include "ui/tform1.h"

#include "ui/querygridmodel.h"

void TForm1::BitBtn6Click() {}
void TForm1::cxGridDBTableView2CellClick() {}
void TForm1::cxGridDBTableView2KeyUp() {}
void TForm1::serh0() {}
void TForm1::serh(const QString &, const QString &, const QString &, const QString &) {}
void TForm1::rpic() {}

int TForm1::MessageRowOfMesSvrID(qint64 mesSvrId) const
{
    return DS1->firstRowWithValue(QStringLiteral("MesSvrID"), mesSvrId);
}
