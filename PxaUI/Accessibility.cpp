#include "Accessibility.h"

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QAccessible>
#include <QAccessibleWidget>
#include <QCoreApplication>
#include <QDialogButtonBox>
#include <QEvent>
#include <QKeyEvent>
#include <QKeySequence>
#include <QLabel>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QShortcut>
#include <QTextDocumentFragment>
#include <QToolButton>
#include <QVariant>

#include <initializer_list>
#include <utility>

namespace {

// tr() for the free functions and helper classes of this file, none of them a
// QObject; the texts share the translation context "Accessibility".
struct Texts {
    Q_DECLARE_TR_FUNCTIONS(Accessibility)
};

QWidget* child(QWidget* window, const char* name)
{
    return window->findChild<QWidget*>(QLatin1String(name));
}

struct Description {
    const char* objectName;
    const char* name;        // empty: the control's own text or label names it
    const char* description; // empty: none needed
};

void describe(QWidget* window, std::initializer_list<Description> descriptions)
{
    for (const Description& entry : descriptions) {
        QWidget* widget = child(window, entry.objectName);
        if (!widget)
            continue;
        if (*entry.name)
            widget->setAccessibleName(Texts::tr(entry.name));
        if (*entry.description)
            widget->setAccessibleDescription(Texts::tr(entry.description));
    }
}

// Chains the named widgets in the given order; names the window does not
// have are left out.
void setTabOrder(QWidget* window, std::initializer_list<const char*> names)
{
    QWidget* previous = nullptr;
    for (const char* name : names) {
        QWidget* widget = child(window, name);
        if (!widget)
            continue;
        if (previous)
            QWidget::setTabOrder(previous, widget);
        previous = widget;
    }
}

void chain(std::initializer_list<QWidget*> widgets)
{
    QWidget* previous = nullptr;
    for (QWidget* widget : widgets) {
        if (!widget)
            continue;
        if (previous)
            QWidget::setTabOrder(previous, widget);
        previous = widget;
    }
}

// Keys that Qt's widgets leave unhandled where the program's users expect
// them: Enter on a button that is not a dialog's push button, Alt+Down on a
// tool button with a drop-down menu, Enter or Space on the drop area; and
// type-ahead in a view where a click toggles an item.
class KeyHandler : public QObject {
public:
    explicit KeyHandler(QWidget* target, std::function<void()> activate = {})
        : QObject(target)
        , m_activate(std::move(activate))
    {
        target->installEventFilter(this);
    }

    void activate() const
    {
        if (m_activate)
            m_activate();
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() != QEvent::KeyPress)
            return false;
        auto* widget = qobject_cast<QWidget*>(watched);
        if (!widget || !widget->isEnabled())
            return false;
        const auto* key = static_cast<QKeyEvent*>(event);
        const bool enter = key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter;
        const bool noModifier = (key->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier;
        if (m_activate) {
            if ((enter || key->key() == Qt::Key_Space) && noModifier) {
                activate();
                return true;
            }
            return false;
        }
        if (auto* view = qobject_cast<QAbstractItemView*>(widget))
            return typeAhead(view, *key);
        auto* button = qobject_cast<QAbstractButton*>(widget);
        if (!button)
            return false;
        if (enter && noModifier) {
            button->click();
            return true;
        }
        auto* tool = qobject_cast<QToolButton*>(button);
        if (tool && key->key() == Qt::Key_Down && key->modifiers() == Qt::AltModifier
            && tool->popupMode() == QToolButton::MenuButtonPopup && !tool->actions().isEmpty()) {
            tool->showMenu();
            return true;
        }
        return false;
    }

private:
    // In a view where a click toggles an item, Qt's type-ahead toggles every
    // item it passes on its way to the match. Typing a name only moves to
    // it here; Space toggles the item as before.
    static bool typeAhead(QAbstractItemView* view, const QKeyEvent& key)
    {
        const QString text = key.text();
        if (view->selectionMode() != QAbstractItemView::MultiSelection || text.isEmpty() || !text.at(0).isPrint()
            || text == QLatin1String(" ")
            || (key.modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier)))
            return false;
        view->setSelectionMode(QAbstractItemView::NoSelection);
        view->keyboardSearch(text);
        view->setSelectionMode(QAbstractItemView::MultiSelection);
        return true;
    }

    std::function<void()> m_activate;
};

// Marks the drop area for the accessibility factory and leads from it to
// its key handler.
const char* const DropAreaProperty = "pxaDropAreaHandler";

KeyHandler* dropAreaHandler(const QWidget* widget)
{
    return static_cast<KeyHandler*>(widget->property(DropAreaProperty).value<QObject*>());
}

// The drop area is a label to Qt; to a screen reader it is a button named
// "Drop area" whose description is the hint it currently shows.
class DropAreaAccessible : public QAccessibleWidget {
public:
    explicit DropAreaAccessible(QWidget* widget)
        : QAccessibleWidget(widget, QAccessible::Button)
    {
    }

    QString text(QAccessible::Text kind) const override
    {
        switch (kind) {
        case QAccessible::Name:
            return Texts::tr("Drop area");
        case QAccessible::Description: {
            const auto* label = qobject_cast<const QLabel*>(widget());
            const QString hint = label ? QTextDocumentFragment::fromHtml(label->text()).toPlainText() : QString();
            return hint + QLatin1Char(' ')
                   + Texts::tr("Drop files or a package here. Enter opens the list of files when files were "
                               "added, and the dialog to add files otherwise.");
        }
        default:
            return QAccessibleWidget::text(kind);
        }
    }

    QStringList actionNames() const override
    {
        return widget()->isEnabled() ? QStringList{pressAction()} : QStringList{};
    }

    void doAction(const QString& actionName) override
    {
        if (actionName != pressAction() || !widget()->isEnabled())
            return;
        if (const KeyHandler* handler = dropAreaHandler(widget()))
            handler->activate();
    }
};

QAccessibleInterface* dropAreaFactory(const QString&, QObject* object)
{
    auto* widget = qobject_cast<QWidget*>(object);
    if (widget && dropAreaHandler(widget))
        return new DropAreaAccessible(widget);
    return nullptr;
}

void applyMainWindow(QWidget* window)
{
    describe(window, {
        {"quickContactSearchBox", QT_TRANSLATE_NOOP("Accessibility", "Search contacts"),
         QT_TRANSLATE_NOOP("Accessibility", "Shows only the contacts whose names contain the typed text.")},
        {"progressBar", QT_TRANSLATE_NOOP("Accessibility", "Progress"),
         QT_TRANSLATE_NOOP("Accessibility", "How far the running encryption or decryption has come.")},
        {"lineEdit", QT_TRANSLATE_NOOP("Accessibility", "Status"),
         QT_TRANSLATE_NOOP("Accessibility", "What the program is doing.")},
    });

    // The lists' shortcuts as the platform writes them (Ctrl+C and Delete here).
    const QString copy = QKeySequence(QKeySequence::Copy).toString(QKeySequence::NativeText);
    const QString remove = QKeySequence(QKeySequence::Delete).toString(QKeySequence::NativeText);
    if (QWidget* list = child(window, "contactListWidget")) {
        list->setAccessibleName(Texts::tr("Contacts"));
        list->setAccessibleDescription(
            Texts::tr("Available recipients. Arrow keys move, Space selects or deselects a contact; %1 or the "
                      "Add to Recipients List button moves the selected contacts to the recipients.")
                .arg(copy));
    }
    if (QWidget* list = child(window, "recipientsListWidget")) {
        list->setAccessibleName(Texts::tr("Recipients"));
        list->setAccessibleDescription(
            Texts::tr("The contacts the package is encrypted for. Arrow keys move, Space selects or deselects a "
                      "recipient; %1 or the Remove from Recipients List button moves the selected recipients back "
                      "to the contacts.")
                .arg(remove));
    }

    // The visible pills above the lists label them.
    if (auto* label = qobject_cast<QLabel*>(child(window, "label")))
        label->setBuddy(child(window, "contactListWidget"));
    if (auto* label = qobject_cast<QLabel*>(child(window, "label_2")))
        label->setBuddy(child(window, "recipientsListWidget"));

    // The contacts filter is reached with Tab like every other field; the
    // window's first focus goes to the drop area before it, so the prompt
    // in the box stays until the user arrives there.
    if (QWidget* search = child(window, "quickContactSearchBox"))
        search->setFocusPolicy(Qt::StrongFocus);

    if (auto* drop = qobject_cast<QLabel*>(child(window, "dropBoxLabel"))) {
        drop->setFocusPolicy(Qt::StrongFocus);
        // Only a keyboard user sees this frame: the dashed border turns solid.
        drop->setStyleSheet(drop->styleSheet()
                            + QStringLiteral("\nQLabel#dropBoxLabel:focus {\n\tborder-style: solid;\n}"));
    }

    QPushButton* right = nullptr;
    QPushButton* left = nullptr;
    if (auto* arrows = window->findChild<QDialogButtonBox*>(QStringLiteral("contactManButtonBox"))) {
        right = arrows->button(QDialogButtonBox::Ok);
        left = arrows->button(QDialogButtonBox::Cancel);
    }
    if (right) {
        right->setAccessibleName(Texts::tr("Add to Recipients List"));
        right->setAccessibleDescription(Texts::tr("Moves the selected contacts to the recipients list."));
        new KeyHandler(right);
    }
    if (left) {
        left->setAccessibleName(Texts::tr("Remove from Recipients List"));
        left->setAccessibleDescription(Texts::tr("Moves the selected recipients back to the contacts list."));
        new KeyHandler(left);
    }
    if (QWidget* button = child(window, "BtnEncDec"))
        new KeyHandler(button);
    for (const char* list : {"contactListWidget", "recipientsListWidget"}) {
        if (QWidget* widget = child(window, list))
            new KeyHandler(widget);
    }

    chain({child(window, "dropBoxLabel"), child(window, "quickContactSearchBox"), child(window, "contactListWidget"),
           right, left, child(window, "recipientsListWidget"), child(window, "BtnEncDec")});

    // The menus have no mnemonics; F10 opens the first one, as on most
    // desktops, and the arrow keys lead on from there.
    if (auto* menuBar = window->findChild<QMenuBar*>()) {
        auto* openMenus = new QShortcut(QKeySequence(Qt::Key_F10), window);
        QObject::connect(openMenus, &QShortcut::activated, menuBar, [menuBar] {
            const QList<QAction*> menus = menuBar->actions();
            if (menuBar->isEnabled() && !menus.isEmpty())
                menuBar->setActiveAction(menus.first());
        });
    }
}

void applyContactDetails(QWidget* window)
{
    // Tab leaves the comments box instead of typing a tab character.
    if (auto* comments = qobject_cast<QPlainTextEdit*>(child(window, "CommentsTE")))
        comments->setTabChangesFocus(true);
    if (QWidget* fingerprint = child(window, "FingerprintLabel")) {
        if (auto* hint = qobject_cast<QLabel*>(child(window, "FingerprintHintLabel")))
            fingerprint->setAccessibleDescription(hint->text());
        // Selectable text gives a label click focus only; Tab reaches the
        // fingerprint too, so it can be read out and copied.
        fingerprint->setFocusPolicy(Qt::StrongFocus);
    }
    // Enter in any field confirms, as OK does.
    if (auto* ok = qobject_cast<QPushButton*>(child(window, "OKButton")))
        ok->setDefault(true);
    setTabOrder(window, {"ContactNameLE", "FirstNameLE", "LastNameLE", "OrganizationLE", "EMailLE", "CommentsTE",
                         "FingerprintLabel", "OKButton", "CancelButton"});
}

void applyFileList(QWidget* window)
{
    describe(window, {
        {"fileSearchBox", QT_TRANSLATE_NOOP("Accessibility", "Search files"),
         QT_TRANSLATE_NOOP("Accessibility", "Type part of a file name and press Enter to select the next match.")},
        {"searchButton", QT_TRANSLATE_NOOP("Accessibility", "Find next"),
         QT_TRANSLATE_NOOP("Accessibility", "Selects the next file whose name contains the text of the search box.")},
        {"fileTreeWidget", QT_TRANSLATE_NOOP("Accessibility", "Files of the package"),
         QT_TRANSLATE_NOOP("Accessibility", "Delete removes the selected entries, Ctrl+I adds files, Ctrl+P shows "
                                            "the properties of the selected entry.")},
    });
    if (QWidget* search = child(window, "fileSearchBox"))
        search->setFocusPolicy(Qt::StrongFocus);
    setTabOrder(window, {"fileSearchBox", "searchButton", "fileTreeWidget"});
    // The dialog opens on its list, which also keeps the search prompt shown.
    if (QWidget* tree = child(window, "fileTreeWidget"))
        tree->setFocus();
}

void applyAddFiles(QWidget* window)
{
    describe(window, {
        {"filesTree", QT_TRANSLATE_NOOP("Accessibility", "Files and folders"),
         QT_TRANSLATE_NOOP("Accessibility", "Arrow keys move, Right opens a folder, Space selects or deselects "
                                            "the current item; Enter adds the selected items.")},
        {"placesList", QT_TRANSLATE_NOOP("Accessibility", "Places"),
         QT_TRANSLATE_NOOP("Accessibility", "Enter shows the place in the tree.")},
    });
    if (auto* ok = qobject_cast<QPushButton*>(child(window, "OKButton")))
        ok->setDefault(true);
    setTabOrder(window, {"pathEdit", "upButton", "placesList", "filesTree", "OKButton", "CancelButton"});
    if (QWidget* tree = child(window, "filesTree")) {
        new KeyHandler(tree);
        tree->setFocus();
    }
}

} // namespace

namespace Accessibility {

void apply(QWidget* window)
{
    if (!window)
        return;
    const QString name = window->objectName();
    if (name == QLatin1String("MainWindow"))
        applyMainWindow(window);
    else if (name == QLatin1String("ContactDetailsDlg"))
        applyContactDetails(window);
    else if (name == QLatin1String("FileListDlg"))
        applyFileList(window);
    else if (name == QLatin1String("AddFilesDialog"))
        applyAddFiles(window);
}

void describeEncryptButton(QAbstractButton* button, EncryptButtonMode mode)
{
    if (!button)
        return;
    switch (mode) {
    case EncryptButtonMode::Encrypt:
        button->setAccessibleName(Texts::tr("Encrypt"));
        button->setAccessibleDescription(Texts::tr("Encrypts the added files for the recipients into a new "
                                                   "package. Alt+Down offers Encrypt and Email."));
        break;
    case EncryptButtonMode::Decrypt:
        button->setAccessibleName(Texts::tr("Decrypt"));
        button->setAccessibleDescription(Texts::tr("Extracts the files of the opened package into a folder."));
        break;
    case EncryptButtonMode::Cancel:
        button->setAccessibleName(Texts::tr("Cancel"));
        button->setAccessibleDescription(Texts::tr("Stops the running encryption or decryption."));
        break;
    }
}

void setDropAreaAction(QWidget* dropArea, std::function<void()> activate)
{
    if (!dropArea)
        return;
    static const bool factoryInstalled = [] {
        QAccessible::installFactory(dropAreaFactory);
        return true;
    }();
    (void)factoryInstalled;
    auto* handler = new KeyHandler(dropArea, std::move(activate));
    dropArea->setProperty(DropAreaProperty, QVariant::fromValue(static_cast<QObject*>(handler)));
    // Qt may already have made the label's ordinary interface while the
    // window was built; drop it so the next query makes the drop area's.
    QAccessibleInterface* existing = QAccessible::queryAccessibleInterface(dropArea);
    if (existing && !dynamic_cast<DropAreaAccessible*>(existing))
        QAccessible::deleteAccessibleInterface(QAccessible::uniqueId(existing));
}

} // namespace Accessibility
