#include "contacts/ContactList.h"
#include "contacts/ContactRepair.h"

#include "core/SystemError.h"
#include "certstore/CertStore.h"

#include "engine/support/CertTestSupport.h"
#include "engine/support/XmlConfigTestFiles.h"
#include "identity/CertificateKey.h"
#include "identity/IdentityCertificate.h"

#include <gtest/gtest.h>

#include <functional>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace PxaUtils;
using StoreFiles::readAll;
using StoreFiles::writeAll;
namespace fs = std::filesystem;

namespace {

class ContactRepairTest : public ::testing::Test {
protected:
    fs::path folder() const { return home.data() / "Parcelix"; }
    fs::path file() const { return folder() / "RecipientsList.xml"; }
    fs::path store() const { return home.data() / "Parcelix Certificate Store"; }

    ContactRepairTest() { fs::create_directories(folder()); }

    CertRef stored(const std::string& cn, long serial)
    {
        const CertRef cert = CertTest::makeCertificate(cn, serial);
        EXPECT_TRUE(CertStore::addCertificate(cert).ok());
        return cert;
    }

    DataCondition repair(RepairReport& report)
    {
        const DataCondition condition = repairContactData(file().u16string(), report);
        EXPECT_TRUE(condition == DataCondition::Unreadable || report.failure.ok()) << report.failure.code();
        return condition;
    }

    // The names the list pairs with the store after the repair; the load must succeed.
    std::vector<std::u16string> loadedNames()
    {
        ContactList list;
        std::vector<ContactRecord> records;
        const ErrorInfo result = list.load(records, file().u16string());
        EXPECT_TRUE(result.ok()) << result.code();
        std::vector<std::u16string> names;
        for (const ContactRecord& record : records)
            names.push_back(record.name());
        return names;
    }

    static size_t storeSize()
    {
        std::vector<CertRef> all;
        EXPECT_TRUE(CertStore::enumerate(all).ok());
        return all.size();
    }

    CertTest::StoreHome home;
};

TEST_F(ContactRepairTest, ListAndStoreAreBroughtIntoStepWithoutDeletingCertificates)
{
    stored("Ann", 1);
    stored("Bob", 2);
    writeAll(file(), "<Recipients><Recipient Name=\"Ann\"><EMail>ann@example.org</EMail></Recipient>"
                     "<Recipient Name=\"Gone\"/><Note/></Recipients>");
    RepairReport report;
    EXPECT_EQ(repair(report), DataCondition::Repaired);
    EXPECT_EQ(report.listedAgain, std::vector<std::u16string> { u"Bob" });
    EXPECT_EQ(report.dropped, std::vector<std::u16string> { u"Gone" });
    EXPECT_EQ(loadedNames(), (std::vector<std::u16string> { u"Ann", u"Bob" }));
    EXPECT_EQ(storeSize(), 2u);
    EXPECT_NE(readAll(file()).find("ann@example.org"), std::string::npos) << "entries that pair stay as they were";
    EXPECT_NE(readAll(file()).find("<Note"), std::string::npos);

    const std::string repaired = readAll(file());
    RepairReport again;
    EXPECT_EQ(repair(again), DataCondition::Sound);
    EXPECT_EQ(readAll(file()), repaired);
}

// A certificate file that cannot be read for a moment loses nothing: the
// entry keeps its details and the file stays where it is. Only a file that
// is gone takes its entry out of the list.
TEST_F(ContactRepairTest, OnlyAGoneCertificateFileTakesItsEntryOut)
{
    stored("Ann", 1);
    const CertRef bob = stored("Bob", 2);
    writeAll(file(), "<Recipients><Recipient Name=\"Ann\"/>"
                     "<Recipient Name=\"Bob\"><EMail>bob@example.org</EMail></Recipient></Recipients>");
    const fs::path der = store() / (bob.sha256Hex() + ".der");
    const std::string original = readAll(der);
    ASSERT_FALSE(original.empty());
    const struct {
        const char* what;
        std::function<void()> make;
        std::string reason;
    } cases[] = {
        { "garbage", [&] { writeAll(der, "garbage"); }, "not an intact certificate" },
        { "FIFO", [&] { fs::remove(der); ASSERT_EQ(::mkfifo(der.c_str(), 0600), 0); }, "not a regular file" },
        { "a folder", [&] { fs::remove(der); fs::create_directory(der); }, "not a regular file" },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        c.make();
        RepairReport report;
        EXPECT_EQ(repair(report), DataCondition::Sound);
        ASSERT_EQ(report.unreadable.size(), 1u);
        EXPECT_EQ(report.unreadable[0].path, der.u16string());
        EXPECT_EQ(report.unreadable[0].reason, c.reason);
        EXPECT_TRUE(report.dropped.empty());
        EXPECT_EQ(loadedNames(), std::vector<std::u16string> { u"Ann" });

        fs::remove(der);
        writeAll(der, original);
        ContactList list;
        std::vector<ContactRecord> records;
        const ErrorInfo result = list.load(records, file().u16string());
        ASSERT_EQ(records.size(), 2u);
        EXPECT_EQ(records[1].email(), u"bob@example.org");
    }

    fs::remove(der);
    RepairReport report;
    EXPECT_EQ(repair(report), DataCondition::Repaired);
    EXPECT_TRUE(report.unreadable.empty());
    EXPECT_EQ(report.dropped, std::vector<std::u16string> { u"Bob" });
}

TEST_F(ContactRepairTest, CertificateFilesTheIndexLostAreListedAgain)
{
    stored("Ann", 1);
    const std::string before = readAll(store() / "index");
    const CertRef bob = stored("Bob", 2);
    writeAll(file(), "<Recipients><Recipient Name=\"Ann\"/><Recipient Name=\"Bob\"/></Recipients>");
    // As a change stopped after the certificate file and before its index.
    writeAll(store() / "index", before);
    // A file that is damaged is not taken.
    writeAll(store() / (std::string(64, 'a') + ".der"), "not a certificate");

    RepairReport report;
    EXPECT_EQ(repair(report), DataCondition::Repaired) << "told like every other repair";
    EXPECT_EQ(report.relisted, std::vector<std::u16string> { u"Bob" });
    EXPECT_TRUE(report.listedAgain.empty());
    EXPECT_EQ(loadedNames(), (std::vector<std::u16string> { u"Ann", u"Bob" }));
    EXPECT_TRUE(CertStore::findInStore(bob));
    EXPECT_TRUE(fs::exists(store() / (std::string(64, 'a') + ".der")));
}

TEST_F(ContactRepairTest, AnOwnCertificateListedAgainGetsItsKeyBack)
{
    CertTest::seedKeyContainer(u"Ann");
    const CertItem ann = CertStore::createIdentity(u"Ann").valueOr(CertItem());
    ASSERT_TRUE(ann.certificate());
    ASSERT_TRUE(ann.addToStore().ok());
    fs::remove(store() / "index");
    RepairReport report;
    EXPECT_EQ(repair(report), DataCondition::Repaired);
    EXPECT_EQ(report.listedAgain, std::vector<std::u16string> { u"Ann" });
    std::vector<CertRef> all;
    ASSERT_TRUE(CertStore::enumerate(all).ok());
    ASSERT_EQ(all.size(), 1u);
    EXPECT_TRUE(CertStore::hasPrivateKey(all[0]));
    EXPECT_EQ(all[0].properties().description, u"PXA Root Certificate");
}

TEST_F(ContactRepairTest, ACertificateWithoutANameIsMovedToTheQuarantine)
{
    stored("Ann", 1);
    // A certificate whose subject is empty: nothing to file it under.
    X509* bare = X509_new();
    ASN1_INTEGER_set(X509_get_serialNumber(bare), 9);
    X509_NAME_add_entry_by_NID(X509_get_issuer_name(bare), NID_commonName, MBSTRING_UTF8,
        reinterpret_cast<const unsigned char*>("CA"), -1, -1, 0);
    X509_gmtime_adj(X509_getm_notBefore(bare), 0);
    X509_gmtime_adj(X509_getm_notAfter(bare), 3600);
    X509_set_pubkey(bare, CertTest::sharedKey());
    X509_sign(bare, CertTest::sharedKey(), EVP_sha256());
    const CertRef nameless = CertRef::adopt(bare);
    ASSERT_TRUE(CertStore::displayName(nameless).empty());
    ASSERT_TRUE(CertStore::addCertificate(nameless).ok());
    writeAll(file(), "<Recipients><Recipient Name=\"Ann\"/></Recipients>");
    RepairReport report;
    EXPECT_EQ(repair(report), DataCondition::Repaired);
    ASSERT_EQ(report.quarantined.size(), 1u);
    EXPECT_EQ(report.quarantineFolder, (home.data() / "Parcelix Quarantine").u16string());
    EXPECT_EQ(CertTest::readBytes(report.quarantined[0]), nameless.der());
    EXPECT_EQ(storeSize(), 1u);
    EXPECT_EQ(loadedNames(), std::vector<std::u16string> { u"Ann" });
}

TEST_F(ContactRepairTest, ListsWithoutAnyCertificateAreKeptAsideOrRemovedWhenEmpty)
{
    writeAll(file(), "<Recipients><Recipient Name=\"Ann\"><EMail>ann@example.org</EMail></Recipient></Recipients>");
    const std::string list = readAll(file());
    RepairReport report;
    EXPECT_EQ(repair(report), DataCondition::Repaired);
    ASSERT_FALSE(report.listMovedTo.empty());
    EXPECT_EQ(readAll(fs::path(report.listMovedTo)), list);
    EXPECT_FALSE(fs::exists(file())) << "the next start is a first run";

    // An empty list beside an empty store (a first run stopped early) holds nothing.
    writeAll(file(), "");
    RepairReport none;
    EXPECT_EQ(repair(none), DataCondition::Sound);
    EXPECT_TRUE(none.empty());
    EXPECT_FALSE(fs::exists(file()));
}

TEST_F(ContactRepairTest, UnreadableDataIsLeftAsItIsUntilMovedAside)
{
    stored("Ann", 1);
    writeAll(file(), "<Recipients><Recipient Name=");
    RepairReport report;
    EXPECT_EQ(repair(report), DataCondition::Unreadable);
    EXPECT_EQ(readAll(file()), "<Recipients><Recipient Name=");
    writeAll(file(), "<Configuration/>");
    EXPECT_EQ(repair(report), DataCondition::Unreadable) << "not a contact list";

    writeAll(folder() / "PxaCfg.xml", "<Configuration/>");
    const fs::path keys = home.data() / "Parcelix Keys";
    CertTest::seedKeyContainer(u"Ann");
    const std::u16string backup = newBackupFolderPath();
    ASSERT_TRUE(moveDataAside(file().u16string(), (folder() / "PxaCfg.xml").u16string(), backup).ok());
    EXPECT_EQ(readAll(fs::path(backup) / "RecipientsList.xml"), "<Configuration/>");
    EXPECT_TRUE(fs::exists(fs::path(backup) / "PxaCfg.xml"));
    EXPECT_TRUE(fs::exists(fs::path(backup) / "Parcelix Certificate Store" / "index"));
    EXPECT_FALSE(fs::exists(file()));
    EXPECT_FALSE(fs::exists(store()));
    EXPECT_TRUE(fs::exists(keys) && !fs::is_empty(keys)) << "the key folder stays";
    EXPECT_NE(newBackupFolderPath(), backup);
    EXPECT_EQ(CertTest::modeOf(backup), 0700u);
}

// The document in memory is never saved over a newer file: each change
// applies to the file as another process left it.
TEST_F(ContactRepairTest, ChangesApplyToTheFileAsItIsNow)
{
    writeAll(file(), "");
    ContactList first;
    ContactList second;
    std::vector<ContactRecord> records;
    ErrorInfo result = first.load(records, file().u16string());
    result = second.load(records, file().u16string());
    ASSERT_TRUE(result.ok());
    const CertItem ann(CertTest::makeCertificate("Ann", 1), u"Ann");
    const CertItem bob(CertTest::makeCertificate("Bob", 2), u"Bob");
    result = first.add(ContactRecord(u"Ann", u"", u"", u"", u"", u"ann@example.org", ann));
    ASSERT_TRUE(result.ok());
    result = second.add(ContactRecord(u"Bob", u"", u"", u"", u"", u"", bob));
    ASSERT_TRUE(result.ok());
    result = first.update(ContactRecord(u"Bob", u"Robert", u"", u"", u"", u"", bob));
    ASSERT_TRUE(result.ok());
    result = second.remove(ContactRecord(u"Ann", u"", u"", u"", u"", u"", ann));
    ASSERT_TRUE(result.ok());
    EXPECT_EQ(loadedNames(), std::vector<std::u16string> { u"Bob" });
    EXPECT_NE(readAll(file()).find("Robert"), std::string::npos);

    // addIfNew refuses what the other object added meanwhile.
    result = first.addIfNew(
        ContactRecord(u"BOB", u"", u"", u"", u"", u"", CertItem(CertTest::makeCertificate("BOB", 3), u"BOB")));
    EXPECT_EQ(result.code(), ErrorCode::AlreadyExists);
    EXPECT_EQ(storeSize(), 1u);
}

} // namespace

namespace {

// Edit Your Profile saves the list once: a process killed at any step of it
// leaves the old or the new entry, and a list that pairs.
TEST_F(ContactRepairTest, AnUpdateKilledAtAnyStepLeavesTheOldOrTheNewEntry)
{
    const CertItem ann(stored("Ann", 1), u"Ann");
    writeAll(file(), "<Recipients><Recipient Name=\"Ann\"><EMail>old@example.org</EMail></Recipient></Recipients>");
    for (int step = 1;; ++step) {
        ASSERT_LT(step, 10);
        const pid_t child = ::fork();
        if (child == 0) {
            ::setenv("PARCELIX_TEST_KILL_AT_STEP", std::to_string(step).c_str(), 1);
            ContactList list;
            std::vector<ContactRecord> records;
            ErrorInfo result = list.load(records, file().u16string());
            result = list.update(ContactRecord(u"Ann", u"", u"", u"", u"", u"new@example.org", ann));
            ::_exit(result.ok() ? 0 : 1);
        }
        int status = 0;
        ::waitpid(child, &status, 0);
        EXPECT_EQ(loadedNames(), std::vector<std::u16string> { u"Ann" });
        const std::string now = readAll(file());
        if (!WIFSIGNALED(status)) {
            EXPECT_EQ(WEXITSTATUS(status), 0);
            EXPECT_NE(now.find("new@example.org"), std::string::npos);
            EXPECT_GT(step, 1);
            break;
        }
        EXPECT_TRUE(now.find("old@example.org") != std::string::npos || now.find("new@example.org") != std::string::npos);
    }
}

} // namespace
