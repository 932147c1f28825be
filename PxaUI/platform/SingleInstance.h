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
class SingleInstance : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.parcelix.Parcelix")

public:
    static const QString ServiceName;
    static const QString ObjectPath;

    enum class Registration { Owner, Queued, NoBus };
    using Ready = std::function<bool()>;
    using Deliver = std::function<void(const QStringList&)>;

    explicit SingleInstance(const QDBusConnection& bus = QDBusConnection::sessionBus(), QObject* parent = nullptr);
    ~SingleInstance() override;

    // Exports the object and asks for the name: Owner when this process now
    // owns it, Queued while another instance owns it.
    Registration registerOnBus();

    // Where received files go; until this is called they wait.
    void deliverTo(Ready ready, Deliver deliver);

    // Hands `paths` (absolute) to the instance that owns the name. True when
    // it took them; false when none runs or it did not answer in time.
    [[nodiscard]] static bool handToRunningInstance(const QStringList& paths,
                                                    const QDBusConnection& bus = QDBusConnection::sessionBus());

    // The files received and not yet delivered.
    [[nodiscard]] QStringList waiting() const { return m_waiting; }

public slots:
    // The bus method: absolute paths of files and folders to add to a new
    // package. Paths that are relative or do not exist are dropped.
    Q_SCRIPTABLE void AddFiles(const QStringList& paths);

private:
    void deliverWhenReady();

    QDBusConnection m_bus;
    Ready m_ready;
    Deliver m_deliver;
    QStringList m_waiting;
    // Looks again while files wait for the window.
    QTimer m_retry;
    bool m_exported = false;
};
