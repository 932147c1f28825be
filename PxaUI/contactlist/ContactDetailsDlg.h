#pragma once

#include "contactlist/ContactFields.h"

#include <QDialog>
#include <QString>

#include <cstdint>
#include <memory>

namespace Ui {
class ContactDetailsDlg;
}

// Shows and edits the six text fields of a contact. The caller configures it
// for one of three occasions (editing a contact, completing an imported one,
// entering the user's own details on the first start) and reads fields()
// after exec() returned 1. exec() gives 1 for OK, 2 for Cancel and 0 when the
// dialog was closed otherwise.
class ContactDetailsDlg : public QDialog {
    Q_OBJECT
public:
    // Bits of changedFields(): which fields differ from their shown values.
    enum ChangedField : uint32_t {
        FirstNameChanged = 2,
        LastNameChanged = 4,
        OrganizationChanged = 8,
        EMailChanged = 16,
        CommentsChanged = 32,
    };

    explicit ContactDetailsDlg(QWidget* parent = nullptr);
    ~ContactDetailsDlg() override;

    void setContactName(const QString& text);
    void setFirstName(const QString& text);
    void setLastName(const QString& text);
    void setOrganization(const QString& text);
    void setEMail(const QString& text);
    void setComments(const QString& text);
    // The certificate's SHA-256 fingerprint in hexadecimal (blanks and ':'
    // are dropped), shown read-only in groups of four lower-case digits with
    // a hint to compare it with the sender; copying it (Ctrl+C, the context
    // menu) gives the plain 64 digits. An empty text hides the group.
    void setFingerprint(const QString& text);
    // Puts the plain fingerprint on the clipboard.
    void copyFingerprint();

    void setOKEnabled(bool enabled);
    void setContactNameReadOnly(bool readOnly);
    // With edit mode on, OK is enabled exactly while some field other than
    // the contact name differs from its value when the dialog was shown.
    void setEditMode(bool editMode);

    [[nodiscard]] ContactFields fields() const;
    [[nodiscard]] uint32_t changedFields() const { return m_changedFields; }
    [[nodiscard]] bool editMode() const { return m_editMode; }

private slots:
    // Connected by name to the two buttons.
    void on_OKButton_clicked();
    void on_CancelButton_clicked();

private:
    // Connected in code (the names do not follow on_<object>_<signal>): the
    // user's own edits of the fields.
    void on_ContactLETextEdited(const QString& text);
    void on_FirstNameLEEdited(const QString& text);
    void on_LastNameLEEdited(const QString& text);
    void on_OrganizationLEEdited(const QString& text);
    void on_EMailLEEdited(const QString& text);
    void on_CommentsTEEdited();

protected:
    void showEvent(QShowEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void track(uint32_t bit, const QString& current, const QString& shown);

    std::unique_ptr<Ui::ContactDetailsDlg> m_ui;
    bool m_editMode = false;
    ContactFields m_shownFields;
    QString m_fingerprint; // plain lower-case hex
    uint32_t m_changedFields = 0;
};
