#pragma once

#include <QObject>
#include <QString>

#include <functional>

class QAction;
class QWidget;

namespace PxaUtils {
class ContactRecord;
class XmlConfig;
} // namespace PxaUtils

// The window's care for the user's key pair, the one thing that cannot be
// made again: "Back Up Your Key..." in the Parcelix menu, the offer to back
// it up right after the first run, the one-time offer to move a plain key
// into the desktop keyring's protection on a later start, and the restore
// from a backup when the keyring lost the protected key's secret.
class OwnKeyActions : public QObject {
    Q_OBJECT

public:
    // The user's own contact as it is now (none without one); it changes
    // when the contact data is read again.
    using OwnerLookup = std::function<const PxaUtils::ContactRecord*()>;
    // Where the backup's save dialog starts: beside the last package saved.
    using FolderLookup = std::function<QString()>;

    OwnKeyActions(QWidget* window, OwnerLookup owner, FolderLookup lastSaved);

    // "Back Up Your Key...", for the window's Parcelix menu.
    [[nodiscard]] QAction* backUpAction() const { return m_backUpAction; }

    // Asks for a passphrase and a file and writes the backup there.
    void backUp();
    // Right after the first run: offers once to back up the new key (Back Up
    // Now or Later), saying too when the key went to a plain file because no
    // desktop keyring was found.
    void offerBackup();
    // On a later start, once: a key that cannot be read is said first, with
    // the restore; a plain key may move into the keyring's protection, after
    // a backup was offered.
    void offerProtection(PxaUtils::XmlConfig* settings);
    // Puts the key back from a backup the user chooses, after a message that
    // the keyring lost the secret of the protected key.
    void restoreLostKey();

private:
    // Asks `text` with Back Up Now and Later; Back Up Now runs backUp().
    void askToBackUp(const QString& text);

    QWidget* m_window;
    OwnerLookup m_owner;
    FolderLookup m_lastSaved;
    QAction* m_backUpAction;
};
