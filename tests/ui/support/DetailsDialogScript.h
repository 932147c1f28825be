#pragma once

#include <QList>
#include <QObject>
#include <QTimer>

#include <functional>

class ContactDetailsDlg;

// Answers the contact details dialogs a test's code runs modally: each new
// dialog that comes up is handed to the next prepared handler, in order.
// A handler fills in fields and ends the dialog (done(1) for OK, ...).
// A dialog with no handler left is cancelled and counted as unexpected.
class DetailsDialogScript : public QObject {
    Q_OBJECT
public:
    using Handler = std::function<void(ContactDetailsDlg& dialog)>;

    DetailsDialogScript();
    ~DetailsDialogScript() override;

    void then(Handler handler) { m_handlers.append(std::move(handler)); }
    // Shorthands: accept with OK after filling the given fields (empty
    // QStrings leave a field as it is), or cancel.
    void accept(const QString& contactName = {}, const QString& email = {});
    void cancel();

    [[nodiscard]] int shown() const { return m_shown; }
    [[nodiscard]] int unexpected() const { return m_unexpected; }
    [[nodiscard]] const QList<QString>& titles() const { return m_titles; }

private:
    void poll();

    QTimer m_timer;
    QList<Handler> m_handlers;
    QList<QString> m_titles;
    int m_shown = 0;
    int m_unexpected = 0;
};
