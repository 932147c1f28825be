#pragma once

#include <QDBusConnection>
#include <QObject>
#include <QStringList>
#include <QTimer>

#include <functional>

// The Parcelix that runs in the user's session and takes files from later
// starts. Every instance asks for the name "org.parcelix.Parcelix" on the
// session bus as it starts; the first owns it and later ones queue behind
// it (taking over when it ends). A later `parcelix FILE...` hands its files
// to the owner with the method AddFiles and ends without a window of its
// own; as it asks for the name before it looks, two such starts at the same
// moment still end in one window.
//
// Files that arrive wait until the window is there and can take them
// (`ready`: the encrypt side with no operation running and no dialog open),
// then go to `deliver` in one batch.
//
// Any other later start hands over too, with its activation token (see
// ActivationToken) so that the desktop lets the running window come to the
// front: one without arguments brings the window back (Activate), one with
// a package or a contact key file has it opened there (OpenFile; it waits as
// files do, until `readyToOpen`). A start with "--autostart" while one runs
// ends without asking anything.
class SingleInstance : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.parcelix.Parcelix")

public:
    static const QString ServiceName;
    static const QString ObjectPath;

    enum class Registration { Owner, Queued, NoBus };
    using Ready = std::function<bool()>;
    using Deliver = std::function<void(const QStringList&)>;
    using Open = std::function<void(const QString& path)>;
    using Activation = std::function<void(const QString& activationToken)>;

    explicit SingleInstance(const QDBusConnection& bus = QDBusConnection::sessionBus(), QObject* parent = nullptr);
    ~SingleInstance() override;

    // Exports the object and asks for the name: Owner when this process now
    // owns it, Queued while another instance owns it.
    Registration registerOnBus();

    // Where received files go; until this is called they wait.
    void deliverTo(Ready ready, Deliver deliver);
    // Where a handed package or key file goes, once `ready` says so, and
    // how the window is brought to the front; until this is called a file
    // waits and an activation is dropped.
    void openWith(Ready ready, Open open, Activation activate);

    // Hands `paths` (absolute) to the instance that owns the name. True when
    // it took them; false when none runs or it did not answer in time.
    [[nodiscard]] static bool handToRunningInstance(const QStringList& paths,
                                                    const QDBusConnection& bus = QDBusConnection::sessionBus());

    // Asks the running instance to come to the front (Activate), or to open
    // `path` (absolute) and come to the front (OpenFile). True when it
    // answered; false when none runs or it did not answer in time.
    [[nodiscard]] static bool activateRunningInstance(const QString& activationToken,
                                                      const QDBusConnection& bus = QDBusConnection::sessionBus());
    [[nodiscard]] static bool openInRunningInstance(const QString& path, const QString& activationToken,
                                                    const QDBusConnection& bus = QDBusConnection::sessionBus());

    // The files received and not yet delivered.
    [[nodiscard]] QStringList waiting() const { return m_waiting; }

public slots:
    // The bus method: absolute paths of files and folders to add to a new
    // package. Paths that are relative or do not exist are dropped.
    Q_SCRIPTABLE void AddFiles(const QStringList& paths);
    // Brings the window to the front, presenting the caller's activation
    // token (may be empty).
    Q_SCRIPTABLE void Activate(const QString& activationToken);
    // Opens a package or imports a contact key file (an absolute path of an
    // existing ".pxa" or ".pxak" file; anything else is dropped) and brings
    // the window to the front.
    Q_SCRIPTABLE void OpenFile(const QString& path, const QString& activationToken);

private:
    void deliverWhenReady();

    QDBusConnection m_bus;
    Ready m_ready;
    Deliver m_deliver;
    QStringList m_waiting;
    Ready m_readyToOpen;
    Open m_open;
    Activation m_activate;
    // Handed packages and key files not yet opened, in the order they came.
    QStringList m_waitingToOpen;
    // Looks again while files wait for the window.
    QTimer m_retry;
    bool m_exported = false;
};
