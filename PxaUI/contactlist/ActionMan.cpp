#include "contactlist/ActionMan.h"

#include "contactlist/PxaListWidget.h"

#include <QAction>
#include <QCoreApplication>
#include <QIcon>
#include <QMenu>

ActionMan::ActionMan(PxaListWidget* list)
    : m_menu(std::make_unique<QMenu>())
    , m_list(list)
{
}

ActionMan::~ActionMan()
{
    // The actions are children of the list: when the list went first, they
    // went with it.
    if (!m_list)
        return;
    for (const ActionEntry& entry : m_entries)
        delete entry.action;
}

void ActionMan::updateActions()
{
    if (m_entries.isEmpty())
        createActions(m_entries);
    for (const ActionEntry& entry : m_entries) {
        const bool applies = entry.rule(*m_list);
        entry.action->setVisible(applies);
        entry.action->setEnabled(applies);
    }
}

void ActionMan::showMenu(const QPoint& globalPosition, bool update)
{
    if (update)
        updateActions();
    m_menu->exec(globalPosition);
}

QAction* ActionMan::action(const QString& text) const
{
    for (const ActionEntry& entry : m_entries)
        if (entry.action->text() == text)
            return entry.action;
    return nullptr;
}

void ActionMan::createFromTable(const QList<ActionRow>& table, QList<ActionEntry>& entries, const char* context)
{
    for (const ActionRow& row : table) {
        if (!row.text) {
            m_menu->addSeparator();
            continue;
        }
        const QString text = row.translate ? QCoreApplication::translate(context, row.text)
                                            : QString::fromUtf8(row.text);
        auto* action = new QAction(text, m_list);
        if (row.icon)
            action->setIcon(QIcon(QString::fromUtf8(row.icon)));
        action->setShortcut(row.shortcut);
        action->setShortcutContext(Qt::WidgetShortcut);
        connect(action, &QAction::triggered, this, row.trigger);
        entries.append(ActionEntry{action, row.rule});
        m_list->addAction(action);
        m_menu->addAction(action);
    }
}
