/*
 * Waits by polling: wait() spins a nested event loop and asks the caller's predicate again on each
 * turn. install() hands wait() to the secret store for the current thread, and the predicate and
 * time limit come in as its arguments. The box reports back through one local flag of wait(),
 * which the loop reads before it sleeps again.
 */
#include "platform/KeyringWait.h"

#include "SecretServiceStore.h"

#include <QApplication>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QProgressDialog>
#include <QTimer>

#include <memory>

namespace KeyringWait {
namespace {

QString tr(const char* text)
{
    return QCoreApplication::translate("KeyringWait", text);
}

// A busy box without a parent of its own, modal for the whole program.
std::unique_ptr<QProgressDialog> makeBox(bool& cancelled)
{
    auto box = std::make_unique<QProgressDialog>(QApplication::activeWindow());
    box->setObjectName(QStringLiteral("KeyringWaitDialog"));
    box->setWindowTitle(QStringLiteral("Parcelix"));
    box->setLabelText(tr("Waiting for your desktop keyring. If it asks for your password, enter it there."));
    box->setCancelButtonText(tr("Cancel"));
    // An empty range makes Qt draw a busy indicator instead of a percentage.
    box->setRange(0, 0);
    box->setWindowModality(Qt::ApplicationModal);
    box->setAutoClose(false);
    box->setAutoReset(false);
    box->setMinimumDuration(0);
    QObject::connect(box.get(), &QProgressDialog::canceled, box.get(), [&cancelled] { cancelled = true; });
    QObject::connect(box.get(), &QDialog::rejected, box.get(), [&cancelled] { cancelled = true; });
    return box;
}

} // namespace

bool wait(const std::function<bool()>& finished, std::chrono::milliseconds limit)
{
    QElapsedTimer clock;
    clock.start();
    // Wakes the loop below to look at the call again.
    QTimer tick;
    tick.start(20);
    QEventLoop loop;
    std::unique_ptr<QProgressDialog> box;
    bool cancelled = false;
    // The wait cursor of the caller would hide that the box takes clicks.
    bool cursorLifted = false;
    while (!finished()) {
        if (cancelled || clock.hasExpired(limit.count()))
            break;
        if (!box && clock.hasExpired(BoxDelay.count())) {
            box = makeBox(cancelled);
            if (QApplication::overrideCursor()) {
                // Override cursors form a stack: this one covers the caller's, and the single
                // restore after the loop brings the caller's back.
                QApplication::setOverrideCursor(Qt::ArrowCursor);
                cursorLifted = true;
            }
            box->show();
        }
        // WaitForMoreEvents sleeps until an event comes, so the 20 ms tick is what gets a finished
        // call or a passed limit noticed while the desktop is idle.
        loop.processEvents((box ? QEventLoop::AllEvents : QEventLoop::ExcludeUserInputEvents)
                           | QEventLoop::WaitForMoreEvents);
    }
    if (cursorLifted)
        QApplication::restoreOverrideCursor();
    // Asked once more, so a call that completed just as Cancel or the limit ended the loop still
    // counts as finished.
    return finished();
}

void install()
{
    PxaSecretService::SecretServiceStore::setWaiterForThisThread(wait);
}

} // namespace KeyringWait
