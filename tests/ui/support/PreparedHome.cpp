#include "PreparedHome.h"

#include "contacts/ContactList.h"
#include "contacts/ContactRecord.h"
#include "contacts/XmlConfig.h"
#include "certstore/CertStore.h"
#include "package/FileSet.h"
#include "package/PackageEngine.h"
#include "identity/IdentityCertificate.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>

#include <memory>

namespace {

const char* const Variables[] = {"XDG_DATA_HOME", "XDG_CONFIG_HOME", "XDG_RUNTIME_DIR", "TMPDIR"};

// Overwrites the variables without saving them, so callers must record the old values first. The
// folders array follows the order of Variables.
void pointVariablesAt(const QString& root)
{
    const QString folders[] = {root + "/data", root + "/config", root + "/run", root + "/tmp"};
    for (int i = 0; i < 4; ++i) {
        QDir().mkpath(folders[i]);
        qputenv(Variables[i], QFile::encodeName(folders[i]));
    }
    // XDG_RUNTIME_DIR is required to be accessible to its owner only, and programs that use it may
    // refuse it otherwise.
    QFile::setPermissions(root + "/run", QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    QDir().mkpath(root + "/files");
}

bool copyTree(const QString& from, const QString& to)
{
    QDir().mkpath(to);
    // Without the Hidden flag, dot files and dot folders would be missing from the copy.
    QDirIterator it(from, QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString source = it.next();
        // With from "/t/data", the source "/t/data/Parcelix/PxaCfg.xml" loses its first 7
        // characters, and "/Parcelix/PxaCfg.xml" is appended to the target root.
        const QString target = to + source.mid(from.size());
        const QFileInfo info(source);
        if (info.isDir()) {
            if (!QDir().mkpath(target))
                return false;
            // mkpath creates folders with default permissions, so those of the source folder, such
            // as owner-only access, are carried over here.
            QFile::setPermissions(target, info.permissions());
        } else if (!QFile::copy(source, target)) {
            return false;
        }
    }
    return true;
}

// The data home with the identity and two contacts, made on first use.
QString templateDataHome()
{
    static std::unique_ptr<QTemporaryDir> folder;
    static bool made = false;
    if (made)
        return folder->path() + "/data";
    made = true;
    folder = std::make_unique<QTemporaryDir>();
    QList<QPair<QByteArray, QByteArray>> saved;
    for (const char* name : Variables)
        saved.append({name, qgetenv(name)});
    pointVariablesAt(folder->path());

    const QString dataFolder = folder->path() + "/data/Parcelix/";
    QDir().mkpath(dataFolder);
    {
        QFile empty(dataFolder + "RecipientsList.xml");
        (void)empty.open(QIODevice::WriteOnly);
        QFile settings(dataFolder + "PxaCfg.xml");
        (void)settings.open(QIODevice::WriteOnly);
    }
    PxaUtils::ContactList list;
    std::vector<PxaUtils::ContactRecord> records;
    PxaUtils::ErrorInfo result = list.load(records, (dataFolder + "RecipientsList.xml").toStdU16String());
    const QStringList names = PreparedHome::preparedNames();
    for (const QString& name : names) {
        const PxaUtils::CertItem item = PxaUtils::CertStore::createIdentity(name.toStdU16String()).valueOr(PxaUtils::CertItem());
        const PxaUtils::ContactRecord record(name.toStdU16String(), name.toStdU16String(), u"Tester", u"Parcelix Tests",
                                             u"", (name.toLower() + "@example.org").toStdU16String(), item);
        result = list.add(record);
        if (!result.ok())
            qFatal("could not prepare the contact %s", qPrintable(name));
    }
    PxaUtils::XmlConfig settings;
    (void)settings.load((dataFolder + "PxaCfg.xml").toStdU16String());
    if (!settings.setString(PxaUtils::ConfigKey::OwnerName, names.first().toStdU16String()))
        qFatal("could not write the owner's name");

    for (const auto& [name, value] : saved) {
        if (value.isNull())
            qunsetenv(name.constData());
        else
            qputenv(name.constData(), value);
    }
    return folder->path() + "/data";
}

} // namespace

PreparedHome::PreparedHome(Content content)
{
    if (!m_dir.isValid())
        return;
    // Has to run before the values are saved and redirected below, because the first call changes
    // the environment itself for a while.
    const QString source = content == WithIdentity ? templateDataHome() : QString();
    for (const char* name : Variables)
        m_saved.append({name, qgetenv(name)});
    pointVariablesAt(m_dir.path());
    // An Empty home is valid at once; it has a data folder but no Parcelix folder inside. For
    // WithIdentity, a failed copy makes the home invalid, though the variables stay redirected
    // until destruction.
    m_valid = source.isEmpty() || copyTree(source, dataHome());
}

PreparedHome::~PreparedHome()
{
    for (const auto& [name, value] : m_saved) {
        if (value.isNull())
            qunsetenv(name.constData());
        else
            qputenv(name.constData(), value);
    }
}

int PreparedHome::storeCertificateCount()
{
    std::vector<PxaUtils::CertRef> certificates;
    (void)PxaUtils::CertStore::enumerate(certificates);
    return static_cast<int>(certificates.size());
}

QString PreparedHome::packageForAlice() const
{
    const QString package = filesFolder() + QStringLiteral("/for-alice.pxa");
    PxaUtils::ContactList list;
    std::vector<PxaUtils::ContactRecord> records;
    const PxaUtils::ErrorInfo result = list.load(records, contactsFile().toStdU16String());
    QFile source(filesFolder() + QStringLiteral("/secret.txt"));
    if (!result.ok() || records.empty() || !source.open(QIODevice::WriteOnly))
        return {};
    source.write("for Alice only");
    source.close();
    PxaUtils::PackageEngine engine(records.at(0));
    PxaUtils::FileSet files;
    files.insert(source.fileName().toStdU16String());
    engine.setFiles(files);
    engine.setRecipients({&records.at(0)});
    engine.setPackagePath(package.toStdU16String());
    return engine.createPackage().ok() ? package : QString();
}
