#pragma once

#include <QList>
#include <QObject>
#include <QString>
#include <QTimer>

#include <functional>

class QDialog;

// Answers the modal dialogs with a given object name that a test's code runs:
// each new one that comes up is handed to the next prepared handler, in
// order. A dialog with no handler left is rejected and counted as unexpected.
class ModalDialogScript : public QObject {
    Q_OBJECT
public:
    using Handler = std::function<void(QDialog& dialog)>;

    explicit ModalDialogScript(QString objectName);
    ~ModalDialogScript() override;

    void then(Handler handler) { m_handlers.append(std::move(handler)); }

    [[nodiscard]] int shown() const { return m_shown; }
    [[nodiscard]] int unexpected() const { return m_unexpected; }

private:
    void poll();

    QString m_objectName;
    QTimer m_timer;
    QList<Handler> m_handlers;
    int m_shown = 0;
    int m_unexpected = 0;
};
