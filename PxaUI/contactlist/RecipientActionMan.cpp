#include "contactlist/RecipientActionMan.h"

#include "contactlist/ActionRules.h"
#include "contactlist/PxaListWidget.h"

RecipientActionMan::RecipientActionMan(PxaListWidget* list, PxaListWidget* peer)
    : ContactActionMan(list, peer)
{
}

RecipientActionMan::~RecipientActionMan() = default;

void RecipientActionMan::remove_from_recipients()
{
    moveSelectedItems(list(), peer());
}

void RecipientActionMan::createActions(QList<ActionEntry>& entries)
{
    using namespace ActionRules;
    const QList<ActionRow> table{
        {QT_TR_NOOP("Remove"), true, ":/ico/MainWindow/Res/LeftArrow.png", QKeySequence::Delete, anySelected,
         [this] { remove_from_recipients(); }},
        {},
        {QT_TR_NOOP("Select All"), true, nullptr, QKeySequence::SelectAll, notAllSelected, [this] { select_all(); }},
        {QT_TR_NOOP("Clear Selection"), true, nullptr, QKeySequence::Undo, anySelected, [this] { clear_selection(); }},
        {},
        {QT_TR_NOOP("Contact Details..."), true, ":/ico/MainWindow/Res/editprofile.png",
         QKeySequence(Qt::CTRL | Qt::Key_I), exactlyOneSelected, [this] { contact_details(); }},
    };
    createFromTable(table, entries, "RecipientActionMan");
}
