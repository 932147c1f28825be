#pragma once

#include <QCoreApplication>
#include <QString>

class QWidget;
class WindowTray;

namespace PxaUtils {
struct SignatureOutcome;
}

// The notice at the end of an operation: done or failed, who signed an
// opened package, and that a new package could not be signed as asked. A
// box while the window is visible (or the desktop has no tray), otherwise a
// balloon from the tray whose click shows the result in its folder.
class CompletionNotice {
    Q_DECLARE_TR_FUNCTIONS(CompletionNotice)

public:
    struct Facts {
        bool success = false;
        bool encrypting = false;
        // The new package, or the folder the files went to.
        QString detailsPath;
        // The sender of an opened package.
        const PxaUtils::SignatureOutcome* signature = nullptr;
        // A new package that could not be signed as asked.
        bool madeUnsigned = false;
    };
    // What the user chose in the box.
    enum class Choice { None, ShowDetails, AddSender };

    static Choice show(QWidget* window, WindowTray& tray, const Facts& facts);

    // After "Encrypt and Email" made the package but no mail program
    // started: says where the package is. True when the user asked to see it.
    [[nodiscard]] static bool showNotMailed(QWidget* window, const QString& packagePath);
};
