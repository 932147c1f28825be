#include "identity/TokenPrompts.h"

#include "identity/TokenPinDialog.h"

#include "identity/KeyWrappingStore.h"
#include "token/TokenPin.h"

#include <QApplication>
#include <QCoreApplication>
#include <QMessageBox>
#include <QMetaObject>
#include <QPointer>
#include <QThread>
#include <QTimer>

#include <memory>

namespace TokenPrompts {
namespace {

QString tr(const char* text)
{
    return QCoreApplication::translate("TokenPrompts", text);
}

// Runs `work` on the window's thread and waits for it there.
void onWindowThread(const std::function<void()>& work)
{
    QCoreApplication* app = QCoreApplication::instance();
    if (!app || QThread::currentThread() == app->thread()) {
        work();
        return;
    }
    QMetaObject::invokeMethod(app, work, Qt::BlockingQueuedConnection);
}

class WindowPinSource : public PxaUtils::TokenPinSource {
public:
    Result pin(const PxaUtils::TokenPinRequest& request, PxaUtils::TokenPin& pin) override
    {
        // What is read only when the key is at hand anyway (who signed a
        // package before it is decrypted) asks for no PIN: asked here, on the
        // thread that reads it.
        if (!PxaUtils::KeyWrappingStore::promptsAllowed())
            return Result::Unavailable;
        Result result = Result::Cancelled;
        onWindowThread([&] {
            TokenPinDialog dialog(QString::fromStdString(request.label), request.fewTriesLeft, request.finalTry,
                QApplication::activeWindow());
            if (dialog.exec() != QDialog::Accepted)
                return;
            QByteArray typed = dialog.pin().toUtf8();
            bool fits = true;
            for (const char c : typed)
                fits = fits && pin.append(c);
            typed.fill('\0');
            result = fits ? Result::Given : Result::Cancelled;
        });
        return result;
    }

    void pinPadStarted(const std::string&) override
    {
        onWindowThread([this] {
            m_pinPad = new QMessageBox(QMessageBox::Information, QStringLiteral("Parcelix"),
                tr("Enter your PIN on the reader."), QMessageBox::NoButton, QApplication::activeWindow());
            m_pinPad->setObjectName(QStringLiteral("PinPadNotice"));
            m_pinPad->setStandardButtons(QMessageBox::NoButton);
            m_pinPad->setWindowModality(Qt::ApplicationModal);
            m_pinPad->show();
            QCoreApplication::processEvents();
        });
    }

    void pinPadFinished() override
    {
        onWindowThread([this] {
            if (m_pinPad)
                m_pinPad->deleteLater();
            m_pinPad = nullptr;
        });
    }

    bool waitForToken(const std::string& label, const std::function<bool()>& present) override
    {
        // Nor does it wait for a token that is not there.
        if (!PxaUtils::KeyWrappingStore::promptsAllowed())
            return false;
        bool found = false;
        onWindowThread([&] { found = TokenPrompts::waitForToken(QString::fromStdString(label), present); });
        return found;
    }

private:
    QPointer<QMessageBox> m_pinPad;
};

} // namespace

bool waitForToken(const QString& label, const std::function<bool()>& present)
{
    QMessageBox box(QMessageBox::Information, QStringLiteral("Parcelix"),
        tr("Insert the smart card or token '%1' that holds your key.").arg(label), QMessageBox::Cancel,
        QApplication::activeWindow());
    box.setObjectName(QStringLiteral("TokenWaitBox"));
    box.setWindowModality(Qt::ApplicationModal);
    bool found = false;
    QTimer check;
    QObject::connect(&check, &QTimer::timeout, &box, [&] {
        if (present()) {
            found = true;
            box.done(QMessageBox::Ok);
        }
    });
    check.start(CheckIntervalMs);
    box.exec();
    return found;
}

void install()
{
    PxaUtils::TokenPinSource::install(std::make_shared<WindowPinSource>());
}

} // namespace TokenPrompts
