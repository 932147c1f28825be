#pragma once

#include <QString>
#include <QTemporaryDir>

// Points XDG_DATA_HOME, XDG_CONFIG_HOME and TMPDIR at folders of a fresh
// temporary directory for the life of the object, so the certificate store,
// the key containers and the data folder of a test never touch the user's.
class IsolatedHome {
public:
    IsolatedHome();
    ~IsolatedHome();
    IsolatedHome(const IsolatedHome&) = delete;
    IsolatedHome& operator=(const IsolatedHome&) = delete;

    [[nodiscard]] bool isValid() const { return m_dir.isValid(); }
    [[nodiscard]] QString path() const { return m_dir.path(); }
    // "<data home>/Parcelix/", created.
    [[nodiscard]] QString dataFolder() const;
    // A folder of its own for files the test makes (key files, exports).
    [[nodiscard]] QString filesFolder() const;

private:
    QTemporaryDir m_dir;
    QByteArray m_saved[3];
};

// Makes a contact key file (a DER self-signed certificate, RSA 2048) with the
// given common name with the openssl command line, independently of the
// engine. Returns the path, or empty when openssl failed.
[[nodiscard]] QString makeKeyFileWithOpenssl(const QString& folder, const QString& commonName,
                                             const QString& fileName = {});
// The SHA-256 fingerprint openssl prints for a DER certificate file, as the
// bare lower-case hex digits (no colons); empty on failure.
[[nodiscard]] QString opensslFingerprint(const QString& derPath);
