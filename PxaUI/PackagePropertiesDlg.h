#pragma once

#include <QDialog>

#include <string>

class QLabel;
class QListWidget;

namespace PxaUtils {
struct PackageInfo;
struct SignatureOutcome;
} // namespace PxaUtils

// The details of a package before it is opened: its file, its size, who
// signed it (the signer named in the signature, not yet checked against the
// content; or the outcome of the check when the package was opened), the
// recipients its key envelope names (a contact's name, or "unknown
// recipient" for a certificate that is not among the contacts) and whether
// the user is among them. Names come from certificates made elsewhere, so
// every text is shown as plain text.
class PackagePropertiesDlg : public QDialog {
    Q_OBJECT
public:
    PackagePropertiesDlg(const QString& packagePath, const PxaUtils::PackageInfo& info, QWidget* parent = nullptr);

    // Reads the package at `packagePath` for the user `ownerName` and shows
    // its details, or says why it cannot be read. `checked`, when given, is
    // what the package's signature was found to be when it was opened.
    static void showFor(QWidget* parent, const QString& packagePath, const std::u16string& ownerName,
                        const PxaUtils::SignatureOutcome* checked);

    // "1 234 567 bytes (1.2 MB)" in the user's locale.
    [[nodiscard]] static QString sizeText(quint64 size);
};
