// The message grid's detail windows and the jump from a search hit to its context.
#include "ui/tform1.h"

#include "core/exportfolder.h"
#include "core/sqlite.h"
#include "ui/handlerguard.h"
#include "ui/seams.h"
#include "ui/querygridmodel.h"
#include "ui/tform2.h"
#include "ui/tform3.h"

#include <QFile>
#include <QItemSelectionModel>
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

void TForm1::N1Click()
{
    RunHandler(this, [this] {
        if (!FilterActive || !UniQ1->isOpen() || UniQ1->eof()) {
            ShowWarning(this, QStringLiteral("当前没有记录或者已经在上下文中"));
            return;
        }
        const int idField = UniQ1->fieldIndex(QStringLiteral("MesSvrID"));
        const int current = UniQ1->currentRow();
        // A message without identifier cannot be told apart from others.
        const bool hasId = idField >= 0 && !UniQ1->isNull(current, idField);
        bool numeric = false;
        const qint64 id = UniQ1->toInt64(current, idField, &numeric);
        const QString idText = UniQ1->text(current, idField);

        serh0();

        int row = -1;
        if (hasId && numeric) {
            row = MessageRowOfMesSvrID(id);
        } else if (hasId && UniQ1->isOpen()) {
            // An identifier that is not a number (the app never writes one) is
            // still looked for by its text.
            const int field = UniQ1->fieldIndex(QStringLiteral("MesSvrID"));
            for (int r = 0; field >= 0 && r < UniQ1->recordCount(); ++r) {
                if (!UniQ1->isNull(r, field) && UniQ1->text(r, field) == idText) {
                    row = r;
                    break;
                }
            }
        }
        if (row >= 0)
            focusMessageRow(row);
        FilterActive = false;
    });
}

void TForm1::focusMessageRow(int row)
{
    const QModelIndex index = DS1->index(row, 0);
    cxGridDBTableView1->selectionModel()->setCurrentIndex(
        index, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    UniQ1->setCurrentRow(row);
    cxGridDBTableView1->scrollTo(index, QAbstractItemView::PositionAtCenter);
}
