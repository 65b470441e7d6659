// The message grid's detail windows and the jump from a search hit to its context.
#include "ui/tform1.h"

#include "core/exportfolder.h"
#include "core/sqlite.h"
#include "ui/handlerguard.h"
#include "ui/querygridmodel.h"
#include "ui/tform2.h"
#include "ui/tform3.h"

#include <QFile>
#include <QTableView>

namespace {

// Message type codes whose grid content is the stored text itself.
bool showsContentColumn(qint64 type)
{
    return type == 1 || type == 35 || type == 40;
}

constexpr qint64 kPictureType = 3;
// The grid column holding the message content.
constexpr int kContentItem = 2;

} // namespace

void TForm1::cxGridDBTableView1CellDblClick()
{
    RunHandler(this, [this] {
        const QModelIndex current = cxGridDBTableView1->currentIndex();
        if (!current.isValid() || !UniQ1->isOpen())
            return;
        // The double-clicked row is the record the windows show.
        if (UniQ1->currentRow() != current.row())
            UniQ1->setCurrentRow(current.row());

        bool ok = false;
        const qint64 type = UniQ1->toInt64(UniQ1->currentRow(), UniQ1->fieldIndex(QStringLiteral("type")), &ok);
        const qint64 code = ok ? type : 0;

        if (showsContentColumn(code)) {
            OpenTextWindow(this, DS1->index(current.row(), kContentItem).data().toString());
        } else if (code == kPictureType) {
            if (Form3) {
                OpenPictureWindow(this, QString());
                return;
            }
            const QString localId = UniQ1->textByName(QStringLiteral("MesLocalID"));
            const QString picture =
                PicturePath(AccountDir, Md5Lower(UniQ2->textByName(QStringLiteral("UsrName"))), localId);
            QString copy;
            if (FileExists(picture)) {
                copy = PictureCopyPath(localId);
                QFile::remove(copy);
                QFile::copy(picture, copy);
            }
            OpenPictureWindow(this, copy);
        } else {
            OpenTextWindow(this, UniQ1->textByName(QStringLiteral("message")));
        }
    });
}

void TForm1::N1Click() {}
