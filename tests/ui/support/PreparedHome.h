#pragma once

#include <QString>
#include <QStringList>
#include <QTemporaryDir>

// A private home for one test: XDG_DATA_HOME, XDG_CONFIG_HOME,
// XDG_RUNTIME_DIR and TMPDIR point into a fresh temporary folder for the
// life of the object (and are restored afterwards), so the data folder, the
// certificate store and the key containers never touch the user's.
//
// WithIdentity copies a data home made once per test program: the user's own
// identity "Alice" (certificate, private key, contact, "OwnerName") and the
// contacts "Bob" and "Carol". Making identities costs RSA key generation,
// so it is done only once.
class PreparedHome {
public:
    enum Content { Empty, WithIdentity };

    explicit PreparedHome(Content content = Empty);
    ~PreparedHome();
    PreparedHome(const PreparedHome&) = delete;
    PreparedHome& operator=(const PreparedHome&) = delete;

    [[nodiscard]] bool isValid() const { return m_valid; }
    [[nodiscard]] QString path() const { return m_dir.path(); }
    [[nodiscard]] QString dataHome() const { return m_dir.path() + QStringLiteral("/data"); }
    // "<data home>/Parcelix/".
    [[nodiscard]] QString dataFolder() const { return dataHome() + QStringLiteral("/Parcelix/"); }
    [[nodiscard]] QString settingsFile() const { return dataFolder() + QStringLiteral("PxaCfg.xml"); }
    [[nodiscard]] QString contactsFile() const { return dataFolder() + QStringLiteral("RecipientsList.xml"); }
    // A folder for the test's own files (packages, key files, extraction).
    [[nodiscard]] QString filesFolder() const { return m_dir.path() + QStringLiteral("/files"); }

    // In a WithIdentity home: "for-alice.pxa" in the files folder, a package
    // for Alice holding "secret.txt" ("for Alice only"), made by the engine
    // with her own record. Empty when it could not be made.
    [[nodiscard]] QString packageForAlice() const;

    // The names the WithIdentity home holds, owner first.
    [[nodiscard]] static QStringList preparedNames() { return {"Alice", "Bob", "Carol"}; }
    // Number of certificates in the current home's store.
    [[nodiscard]] static int storeCertificateCount();

private:
    QTemporaryDir m_dir;
    QList<QPair<QByteArray, QByteArray>> m_saved;
    bool m_valid = false;
};
