#include "engine/support/PackageEngineFixture.h"

#include "core/FileHandle.h"
#include "core/NativePath.h"
#include "core/Utf.h"
#include "certstore/CertItem.h"
#include "certstore/CertStore.h"
#include "crypto/Envelope.h"
#include "crypto/SessionKey.h"
#include "crypto/FileCipher.h"
#include "identity/IdentityCertificate.h"

#include <algorithm>
#include <cstring>
#include <fstream>
#include <iterator>
#include <openssl/evp.h>
#include <sstream>

using namespace PxaUtils;

namespace PackageTest {

namespace {

std::unique_ptr<TestFolder> g_home;
std::unique_ptr<ContactRecord> g_people[3];

void putLe32(std::string& out, uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        out.push_back(static_cast<char>(v >> (8 * i)));
}
void putLe64(std::string& out, uint64_t v)
{
    for (int i = 0; i < 8; ++i)
        out.push_back(static_cast<char>(v >> (8 * i)));
}
uint64_t getLe(const std::string& in, size_t at, int bytes)
{
    uint64_t v = 0;
    for (int i = bytes - 1; i >= 0; --i)
        v = (v << 8) | static_cast<uint8_t>(in[at + static_cast<size_t>(i)]);
    return v;
}
std::string md5(const std::string& bytes)
{
    unsigned char digest[16];
    unsigned int length = 0;
    EVP_Digest(bytes.data(), bytes.size(), digest, &length, EVP_md5(), nullptr);
    return std::string(reinterpret_cast<char*>(digest), 16);
}
const std::string Magic("pxa\0", 4);

ContactRecord makeIdentity(const std::u16string& name)
{
    const CertItem item = CertStore::createIdentity(name).valueOr(CertItem());
    EXPECT_TRUE(item.certificate()) << toUtf8(name);
    EXPECT_TRUE(item.addToStore().ok());
    return ContactRecord(name, u"", u"", u"", u"", u"", item);
}

} // namespace

std::string readBytes(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

void writeBytes(const fs::path& path, const std::string& bytes)
{
    fs::create_directories(path.parent_path());
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

std::u16string u16(const fs::path& path)
{
    return pathFromNative(path.string());
}

std::vector<std::string> filesBelow(const fs::path& folder)
{
    std::vector<std::string> files;
    std::error_code ec;
    for (auto it = fs::recursive_directory_iterator(folder, ec); !ec && it != fs::recursive_directory_iterator();
         it.increment(ec))
        if (!it->is_directory())
            files.push_back(fs::relative(it->path(), folder).string());
    std::sort(files.begin(), files.end());
    return files;
}

std::string buildContainer(uint32_t contentType, const std::vector<Entry>& entries)
{
    std::string body;
    putLe32(body, contentType);
    putLe32(body, 1);
    putLe32(body, static_cast<uint32_t>(entries.size()));
    for (const Entry& e : entries) {
        std::string name;
        for (char16_t c : e.name) {
            name.push_back(static_cast<char>(c & 0xff));
            name.push_back(static_cast<char>(c >> 8));
        }
        if (!e.name.empty())
            name.append(2, '\0');
        body += Magic;
        putLe32(body, e.flags);
        putLe32(body, static_cast<uint32_t>(name.size()));
        putLe64(body, e.data.size());
        body += name;
        body += e.data;
    }
    return Magic + md5(body) + body;
}

Container parseContainer(const std::string& bytes)
{
    Container c;
    EXPECT_GE(bytes.size(), 32u);
    if (bytes.size() < 32)
        return c;
    EXPECT_EQ(bytes.substr(0, 4), Magic);
    EXPECT_EQ(bytes.substr(4, 16), md5(bytes.substr(20))) << "digest";
    c.contentType = static_cast<uint32_t>(getLe(bytes, 20, 4));
    c.version = static_cast<uint32_t>(getLe(bytes, 24, 4));
    const uint64_t count = getLe(bytes, 28, 4);
    size_t pos = 32;
    for (uint64_t i = 0; i < count; ++i) {
        if (pos + 20 > bytes.size()) {
            ADD_FAILURE() << "truncated entry header";
            return c;
        }
        EXPECT_EQ(bytes.substr(pos, 4), Magic);
        Entry e;
        e.flags = static_cast<uint32_t>(getLe(bytes, pos + 4, 4));
        const size_t nameLength = static_cast<size_t>(getLe(bytes, pos + 8, 4));
        const uint64_t size = getLe(bytes, pos + 12, 8);
        pos += 20;
        if (nameLength < 2 || pos + nameLength > bytes.size()) {
            EXPECT_EQ(nameLength, 0u);
        } else {
            for (size_t k = 0; k + 2 < nameLength; k += 2)
                e.name.push_back(static_cast<char16_t>(getLe(bytes, pos + k, 2)));
            EXPECT_EQ(getLe(bytes, pos + nameLength - 2, 2), 0u) << "name without NUL";
        }
        pos += nameLength;
        if (pos + size > bytes.size()) {
            ADD_FAILURE() << "entry data past the end";
            return c;
        }
        e.data = bytes.substr(pos, static_cast<size_t>(size));
        pos += static_cast<size_t>(size);
        c.entries.push_back(e);
    }
    EXPECT_EQ(pos, bytes.size()) << "bytes after the last entry";
    return c;
}

Recorder::Recorder()
{
    parameter.thread = this;
}

void Recorder::attach(PackageEngine& engine)
{
    engine.setCallback(&Recorder::callback);
    engine.setUserParameter(&parameter);
}

bool Recorder::callback(uint32_t operation, uint64_t total, uint64_t done, UserParameter* parameter)
{
    auto* self = static_cast<Recorder*>(parameter->thread);
    Report r{operation, total, done, {}, 0, 0};
    if ((operation == WritingFile || operation == ExtractingFile || operation == EngineError) && parameter->currentName)
        r.name = *parameter->currentName;
    if (operation == EngineError) {
        r.code = parameter->error.code();
        r.category = parameter->error.category();
    }
    self->reports.push_back(r);
    return !self->answer || self->answer(r);
}

std::vector<std::pair<uint32_t, std::u16string>> Recorder::steps() const
{
    std::vector<std::pair<uint32_t, std::u16string>> out;
    for (const Report& r : reports) {
        // Temporary names differ from run to run: fold them to their prefix.
        std::u16string name = r.name.rfind(u"PXA", 0) == 0 ? u"PXA" : r.name;
        if (out.empty() || out.back().first != r.operation || out.back().second != name || r.operation == EngineError)
            out.emplace_back(r.operation, name);
    }
    return out;
}

size_t Recorder::count(uint32_t operation) const
{
    return static_cast<size_t>(std::count_if(reports.begin(), reports.end(),
        [operation](const Report& r) { return r.operation == operation; }));
}

// The three identities are made once, into the data home every test starts
// from a copy of.
void PackageEngineTest::SetUpTestSuite()
{
    if (g_home)
        return;
    g_home = std::make_unique<TestFolder>();
    ::setenv("XDG_DATA_HOME", (g_home->path() / "data").c_str(), 1);
    ::setenv("XDG_CONFIG_HOME", (g_home->path() / "config").c_str(), 1);
    fs::create_directories(g_home->path() / "data");
    g_people[0] = std::make_unique<ContactRecord>(makeIdentity(u"Alice Example"));
    g_people[1] = std::make_unique<ContactRecord>(makeIdentity(u"Bob Example"));
    g_people[2] = std::make_unique<ContactRecord>(makeIdentity(u"Carol Example"));
}

void PackageEngineTest::TearDownTestSuite() { }

const ContactRecord& PackageEngineTest::alice() { return *g_people[0]; }
const ContactRecord& PackageEngineTest::bob() { return *g_people[1]; }
const ContactRecord& PackageEngineTest::carol() { return *g_people[2]; }

void PackageEngineTest::SetUp()
{
    m_tmp = m_work.path() / "tmp";
    m_src = m_work.path() / "src";
    m_out = m_work.path() / "out";
    fs::create_directories(m_tmp);
    fs::create_directories(m_src);
    fs::create_directories(m_out);
    m_tmpEnv = std::make_unique<ScopedEnv>("TMPDIR", m_tmp.string());
    // A data home of the test's own, copied from the one the identities were
    // made in: what a test changes there (a contact deleted or added, an
    // identity whose key file is wrapped by a keyring that goes with the
    // test) is not there for the next test run in the same process.
    // It lies apart from the work folder, whose files some tests list.
    const fs::path data = m_dataHome.path() / "data";
    fs::copy(g_home->path() / "data", data, fs::copy_options::recursive);
    m_dataEnv = std::make_unique<ScopedEnv>("XDG_DATA_HOME", data.string());
}

std::vector<std::string> PackageEngineTest::tempLeftovers() const
{
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(m_tmp))
        names.push_back(entry.path().filename().string());
    return names;
}

ErrorInfo PackageEngineTest::create(const std::vector<fs::path>& files, const std::vector<const ContactRecord*>& recipients,
    const fs::path& package, Recorder* recorder, PathMode pathMode, bool sign)
{
    PackageEngine engine(alice());
    engine.setSigning(sign);
    FileSet set;
    for (const fs::path& f : files)
        set.insert(u16(f));
    engine.setFiles(set);
    engine.setPathMode(pathMode);
    engine.setPackagePath(u16(package));
    engine.setRecipients(recipients);
    if (recorder)
        recorder->attach(engine);
    return engine.createPackage();
}

ErrorInfo PackageEngineTest::open(const ContactRecord& owner, const fs::path& package, const fs::path& destination,
    Recorder* recorder)
{
    PackageEngine engine(owner);
    engine.setPackagePath(u16(package));
    engine.setDestinationFolder(u16(destination));
    if (recorder)
        recorder->attach(engine);
    return engine.openPackage();
}

void PackageEngineTest::craftPackage(const std::string& inner, const std::vector<const ContactRecord*>& recipients,
    const fs::path& package)
{
    const fs::path scratch = m_work.path() / "craft";
    fs::create_directories(scratch);
    writeBytes(scratch / "inner", inner);
    std::vector<X509*> certificates;
    for (const ContactRecord* r : recipients)
        certificates.push_back(r->certItem().certificate().x509());
    const FileCipher cipher;
    ASSERT_TRUE(cipher.encryptPackage(u16(scratch / "inner"), u16(scratch / "cipher"), u16(scratch / "envelope"),
        certificates));
    writeBytes(package, buildContainer(2, {{2, u"PXAenv.tmp", readBytes(scratch / "envelope")},
                                          {1, u"PXAcip.tmp", readBytes(scratch / "cipher")}}));
    fs::remove_all(scratch);
}

PackageEngineTest::Decrypted PackageEngineTest::decryptBytes(const ContactRecord& owner, const fs::path& package)
{
    Decrypted out;
    const Container outer = parseContainer(readBytes(package));
    std::string envelope;
    for (const Entry& e : outer.entries)
        ((e.flags & 2) ? envelope : out.ciphertext) = e.data;
    const fs::path scratch = m_work.path() / "envelope.der";
    writeBytes(scratch, envelope);
    const PackageEngine engine(owner); // makes the owner's certificate the one the envelope is opened with
    const std::unique_ptr<SessionKey> key = readEnvelope(u16(scratch));
    fs::remove(scratch);
    EXPECT_TRUE(key);
    if (!key)
        return out;
    out.key.assign(reinterpret_cast<const char*>(key->key()), SessionKey::KeyLength);
    out.iv.assign(reinterpret_cast<const char*>(key->iv()), SessionKey::IvLength);
    out.inner = aes256Cbc(false, out.key, out.iv, out.ciphertext);
    return out;
}

Container PackageEngineTest::innerOf(const ContactRecord& owner, const fs::path& package)
{
    return parseContainer(decryptBytes(owner, package).inner);
}

std::string aes256Cbc(bool encrypt, const std::string& key, const std::string& iv, const std::string& in)
{
    std::unique_ptr<EVP_CIPHER_CTX, decltype(&EVP_CIPHER_CTX_free)> ctx(EVP_CIPHER_CTX_new(), &EVP_CIPHER_CTX_free);
    std::string out(in.size() + 32, '\0');
    int a = 0;
    int b = 0;
    const auto* k = reinterpret_cast<const unsigned char*>(key.data());
    const auto* v = reinterpret_cast<const unsigned char*>(iv.data());
    const bool ok = EVP_CipherInit_ex(ctx.get(), EVP_aes_256_cbc(), nullptr, k, v, encrypt ? 1 : 0) == 1
        && EVP_CipherUpdate(ctx.get(), reinterpret_cast<unsigned char*>(out.data()), &a,
               reinterpret_cast<const unsigned char*>(in.data()), static_cast<int>(in.size())) == 1
        && EVP_CipherFinal_ex(ctx.get(), reinterpret_cast<unsigned char*>(out.data()) + a, &b) == 1;
    EXPECT_TRUE(ok) << "AES-256-CBC";
    out.resize(ok ? static_cast<size_t>(a + b) : 0);
    return out;
}

} // namespace PackageTest
