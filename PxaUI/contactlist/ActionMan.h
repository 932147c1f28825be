#pragma once

#include "contactlist/ActionEntry.h"

#include <QKeySequence>
#include <QList>
#include <QObject>
#include <QPoint>
#include <QPointer>

#include <functional>
#include <memory>

class PxaListWidget;
class QMenu;

namespace PxaUtils {
class ContactList;
class XmlConfig;
}

// The context menu and keyboard shortcuts of one contact list. The actions
// are made on first use (the first menu or key press) and their visibility
// and enabled state follow their rules each time the menu is shown or a key
// reaches the list.
class ActionMan : public QObject {
    Q_OBJECT
public:
    explicit ActionMan(PxaListWidget* list);
    ~ActionMan() override;

    // Creates the actions on first use, then applies every rule.
    void updateActions();
    // Runs the context menu at `globalPosition`, first updating the actions
    // when `update` is set.
    void showMenu(const QPoint& globalPosition, bool update);

    // The contact list store (not owned); none until the main window loaded it.
    void setContactList(PxaUtils::ContactList* contactList) { m_contactList = contactList; }
    [[nodiscard]] PxaUtils::ContactList* contactList() const { return m_contactList; }
    // The settings (not owned); none when they did not open.
    void setSettings(PxaUtils::XmlConfig* settings) { m_settings = settings; }
    [[nodiscard]] PxaUtils::XmlConfig* settings() const { return m_settings; }

    [[nodiscard]] PxaListWidget* list() const { return m_list; }
    [[nodiscard]] QMenu* menu() const { return m_menu.get(); }
    [[nodiscard]] const QList<ActionEntry>& entries() const { return m_entries; }
    // The action with this text, or nullptr (also before the actions exist).
    [[nodiscard]] QAction* action(const QString& text) const;

protected:
    // Makes this manager's actions and fills the menu.
    virtual void createActions(QList<ActionEntry>& entries) = 0;

    // One row of a manager's action table; a row without text is a separator.
    struct ActionRow {
        const char* text;
        bool translate;
        const char* icon;
        QKeySequence shortcut;
        ActionEntry::Rule rule;
        std::function<void()> trigger;
    };
    // Creates the actions of `table` in menu order: parent the list, the
    // shortcut with widget context, triggered() connected to the trigger, added
    // to the list widget so that the shortcuts work while it has the focus.
    void createFromTable(const QList<ActionRow>& table, QList<ActionEntry>& entries, const char* context);

private:
    std::unique_ptr<QMenu> m_menu;
    QPointer<PxaListWidget> m_list;
    QList<ActionEntry> m_entries;
    PxaUtils::ContactList* m_contactList = nullptr;
    PxaUtils::XmlConfig* m_settings = nullptr;
};
