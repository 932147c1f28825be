#pragma once

#include <QFileDialog>
#include <QMessageBox>
#include <QString>
#include <QStringList>

class QWidget;

// Every question the program puts to the user (message boxes, file and folder
// choosers) goes through this one interface. The program answers with the Qt
// dialogs; tests install prompts that answer from prepared replies, so they
// can drive the real window, engine and worker.
class UserPrompts {
public:
    // A message box. Standard buttons come from `buttons`; extra buttons with
    // their own labels and roles come from `customButtons`.
    struct Message {
        QMessageBox::Icon icon = QMessageBox::NoIcon;
        QString title;
        QString text;
        // Text that comes from outside the program (a certificate's name, a
        // stored name) must be shown as Qt::PlainText.
        Qt::TextFormat textFormat = Qt::AutoText;
        QMessageBox::StandardButtons buttons = QMessageBox::Ok;
        QMessageBox::StandardButton defaultButton = QMessageBox::NoButton;
        struct Custom {
            QString text;
            QMessageBox::ButtonRole role = QMessageBox::AcceptRole;
        };
        QList<Custom> customButtons;
        // The custom button Enter presses (an index into customButtons);
        // -1 leaves the choice to defaultButton.
        int defaultCustom = -1;
    };
    // What the user pressed: a standard button, or the index of a custom
    // button (customIndex >= 0, standard NoButton). Closing the box without a
    // button gives the escape button's answer as QMessageBox would.
    struct Answer {
        QMessageBox::StandardButton standard = QMessageBox::NoButton;
        int customIndex = -1;
    };

    virtual ~UserPrompts() = default;

    virtual Answer message(QWidget* parent, const Message& message) = 0;
    // Closes the message boxes that are open as if each were closed without a
    // button: their message() calls return the escape button's answer, or
    // NoButton when they have none. For a question that a stop makes moot.
    virtual void closeOpenMessages() {}
    virtual QString openFileName(QWidget* parent, const QString& caption, const QString& dir, const QString& filter) = 0;
    virtual QStringList openFileNames(QWidget* parent, const QString& caption, const QString& dir, const QString& filter) = 0;
    virtual QString saveFileName(QWidget* parent, const QString& caption, const QString& dir, const QString& filter) = 0;
    virtual QString existingDirectory(QWidget* parent, const QString& caption, const QString& dir,
                                      QFileDialog::Options options) = 0;

    // The prompts in use: the Qt dialogs unless a test installed its own.
    static UserPrompts& current();
    // Installs prompts (not owned); nullptr returns to the Qt dialogs.
    static void install(UserPrompts* prompts);

    // Shorthands for the common one-button or Yes/No boxes.
    static QMessageBox::StandardButton show(QWidget* parent, QMessageBox::Icon icon, const QString& title,
                                            const QString& text, QMessageBox::StandardButtons buttons = QMessageBox::Ok,
                                            Qt::TextFormat format = Qt::AutoText);
};
