// Creating a package in two reading passes, with no plain temporary file.
//
// The first pass reads the files once and computes the inner container's
// digest (and one digest per file) as the container's bytes would flow,
// writing nothing. The second pass produces the inner container as a stream,
// header with that digest first, encrypts it as it flows and writes the
// package: outer header, envelope entry, ciphertext entry header (its length
// follows from the inner length), ciphertext. The outer digest is computed as
// the bytes are written and goes into the header at the end. Each file is
// hashed again on the way, so a file that changed between the passes fails
// the package instead of making one that cannot be opened.
//
// Threads: the engine's own thread reads the files and makes every report;
// the digests, the encryption and the writing run on threads of their own,
// linked by rings of recycled buffers. The first pass's ring is open to more
// consumers: a second digest of the same bytes is one more thread.
//
// A package made with the user's own key at hand is signed: the first pass
// also computes a SHA-256 tree digest of the inner container (its blocks on
// several threads), and the signature over it, over the envelope and over
// the recipients' certificates goes, encrypted with the session key, into an
// outer entry in front of the envelope.

#include "package/PackageEngine.h"

#include "identity/KeyUseScope.h"

#include "contacts/ContactRecord.h"
#include "core/FileHandle.h"
#include "core/FileIo.h"
#include "core/NativePath.h"
#include "core/SystemError.h"
#include "core/TemporaryFile.h"
#include "core/TemporarySweep.h"
#include "package/ExtractionFolder.h"
#include "core/Utf.h"
#include "certstore/CertStore.h"
#include "crypto/Envelope.h"
#include "crypto/FileCipher.h"
#include "identity/KeyContainer.h"
#include "identity/OwnCertificate.h"
#include "crypto/SessionKey.h"
#include "stream/StreamCipher.h"
#include "package/ContainerHeader.h"
#include "package/EntryHeader.h"
#include "package/RegularFile.h"
#include "package/SignatureEntry.h"
#include "package/StoredName.h"
#include "stream/StreamDigest.h"
#include "stream/RingWriter.h"
#include "stream/StreamFileWriter.h"
#include "stream/StreamPipeline.h"
#include "stream/TreeDigest.h"

#include <algorithm>
#include <cerrno>
#include <memory>
#include <openssl/evp.h>
#include <fcntl.h>
#include <functional>
#include <new>
#include <sys/stat.h>
#include <unistd.h>

namespace PxaUtils {

namespace {

// WritingFile is reported per block of a file, Encrypting per piece of the
// inner container, as the block-by-block copy and the piecewise cipher did.
constexpr uint64_t CopyBlock = 4096;
constexpr uint64_t CipherPiece = FileCipher::PieceSize;

// One file of the creation. A creation from many files keeps one of these
// per file, so it holds no strings: the path is the engine's own (which
// outlives the creation) and the stored name is made again where needed.
struct SourceFile {
    const std::u16string* path = nullptr;
    uint64_t size = 0;
    Sha256Digest digest {};
    bool included = true;
};

struct DigestContextFree {
    void operator()(EVP_MD_CTX* context) const { EVP_MD_CTX_free(context); }
};

// Consumer `index` of `ring`: a digest of each file's bytes. The first pass
// keeps them; the second compares them and fails the pipeline with
// FileChanged at the first file that differs. These digests never leave the
// creation, so they are SHA-256, which (with the processor's instructions
// for it) takes half the time of MD5 and keeps this thread off the path
// that bounds the creation's time.
void digestFiles(ChunkRing& ring, size_t index, std::vector<SourceFile>& files, bool compare, StreamPipeline& pipeline)
{
    const std::unique_ptr<EVP_MD_CTX, DigestContextFree> digest(EVP_MD_CTX_new());
    int64_t current = -1;
    bool ok = static_cast<bool>(digest);
    while (const Chunk* chunk = ring.next(index)) {
        for (const ChunkSegment& segment : chunk->segments) {
            if (segment.tag < 0 || !ok)
                continue;
            if (segment.tag != current) {
                current = segment.tag;
                ok = EVP_DigestInit_ex(digest.get(), EVP_sha256(), nullptr) == 1;
            }
            ok = ok && EVP_DigestUpdate(digest.get(), chunk->data + segment.offset, segment.length) == 1;
            if (!segment.last || !ok)
                continue;
            Sha256Digest value {};
            unsigned int length = 0;
            ok = EVP_DigestFinal_ex(digest.get(), value.data(), &length) == 1 && length == value.size();
            SourceFile& file = files[static_cast<size_t>(segment.tag)];
            if (!compare)
                file.digest = value;
            else if (ok && value != file.digest) {
                ring.release(index);
                pipeline.fail(ErrorInfo(ErrorCode::FileChanged, CategorySystem), segment.tag);
                return;
            }
            current = -1;
        }
        ring.release(index);
    }
    if (!ok)
        pipeline.fail(ErrorInfo(ErrorCode::NteBadUid, CategorySystem));
}

// Consumer `index` of `plain`, producer of `cipher`: the outer bytes in
// front of the ciphertext, then AES-256-CBC of the plain stream.
void encryptStream(ChunkRing& plain, size_t index, ChunkRing& cipher, const std::vector<uint8_t>& prefix,
                   const SessionKey& key, StreamPipeline& pipeline)
{
    RingWriter out(cipher, 0);
    StreamCipher aes;
    if (!aes.start(true, key) || !out.put(prefix.data(), prefix.size())) {
        pipeline.fail(ErrorInfo(ErrorCode::CannotMake, CategorySystem));
        return;
    }
    out.flush();
    while (const Chunk* chunk = plain.next(index)) {
        // Each plain chunk goes into an empty cipher chunk, which has room
        // for it and one more block.
        Chunk* target = out.room();
        size_t written = 0;
        const bool ok = target && aes.update(chunk->data, chunk->size, target->data, written);
        plain.release(index);
        if (!ok) {
            pipeline.fail(ErrorInfo(ErrorCode::CannotMake, CategorySystem));
            return;
        }
        out.advance(written);
        out.flush();
    }
    if (!plain.drained(index))
        return;
    Chunk* target = out.room();
    size_t written = 0;
    if (!target || !aes.finish(target->data, written)) {
        pipeline.fail(ErrorInfo(ErrorCode::CannotMake, CategorySystem));
        return;
    }
    out.advance(written);
    out.finish();
}

std::vector<uint8_t> le32Bytes(std::initializer_list<uint32_t> values)
{
    std::vector<uint8_t> out;
    for (const uint32_t v : values)
        for (int i = 0; i < 4; ++i)
            out.push_back(static_cast<uint8_t>(v >> (8 * i)));
    return out;
}

// Where the package goes: an unnamed file in the package's folder that takes
// the package's name at the end, or a descriptor the caller gave.
class PackageOutput {
public:
    PackageOutput() = default;
    ~PackageOutput()
    {
        m_file.discard();
        if (m_folder != InvalidHandle)
            ::close(m_folder);
    }
    PackageOutput(const PackageOutput&) = delete;
    PackageOutput& operator=(const PackageOutput&) = delete;

    ErrorInfo open(const std::u16string& packagePath, int descriptor)
    {
        if (descriptor >= 0) {
            m_external = descriptor;
            return ErrorInfo(0, CategorySuccess);
        }
        const std::string path = toUtf8(packagePath);
        const size_t slash = path.rfind('/');
        const std::string folder = slash == std::string::npos ? std::string(".")
            : slash == 0                                        ? std::string(1, '/')
                                                                : path.substr(0, slash);
        m_name = slash == std::string::npos ? path : path.substr(slash + 1);
        if (m_name.empty() || m_name == "." || m_name == "..")
            return ErrorInfo(ErrorCode::InvalidName, CategorySystem);
        do {
            m_folder = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        } while (m_folder < 0 && errno == EINTR);
        if (m_folder < 0)
            return ErrorInfo(lastSystemError(), CategorySystem);
        return m_file.create(m_folder);
    }

    [[nodiscard]] NativeHandle handle() const { return m_external >= 0 ? m_external : m_file.handle(); }
    // Whether finish() syncs the package to the disk (a caller's descriptor is not synced).
    [[nodiscard]] bool synced() const { return m_external < 0; }

    // The package is complete at `length` bytes: on disk, then under its name.
    ErrorInfo finish(uint64_t length)
    {
        if (m_external >= 0) {
            struct stat st {};
            if (::fstat(m_external, &st) == 0 && S_ISREG(st.st_mode)
                && static_cast<uint64_t>(st.st_size) > length
                && ::ftruncate(m_external, static_cast<off_t>(length)) != 0)
                return ErrorInfo(lastSystemError(), CategorySystem);
            return ErrorInfo(0, CategorySuccess);
        }
        return m_file.publish(m_folder, m_name, true, true);
    }

private:
    NativeHandle m_folder = InvalidHandle;
    std::string m_name;
    TemporaryFile m_file;
    int m_external = -1;
};

} // namespace

// One creation: the files with their sizes and digests from the first pass.
class PackageEngine::Creation {
public:
    explicit Creation(PackageEngine& engine)
        : m_engine(engine)
    {
        m_files.reserve(engine.m_files.size());
        for (const std::u16string& path : engine.m_files)
            m_files.push_back(SourceFile {&path});
    }

    ErrorInfo run()
    {
        // A stored name no reader could place (an empty, "." or ".."
        // component) is refused before anything is written.
        std::vector<std::string> components;
        for (const SourceFile& file : m_files) {
            if (!ExtractionFolder::splitStoredName(m_engine.entryName(*file.path), components)) {
                const ErrorInfo refused(ErrorCode::InvalidName, CategorySystem);
                (void)m_engine.reportError(refused, file.path);
                return refused;
            }
        }
        // The package's file comes first, so that a folder that is missing
        // or cannot be written fails before a single file is read.
        ErrorInfo opened = m_output.open(m_engine.m_packagePath, m_engine.m_packageOutput);
        if (!opened.ok())
            return outputFailed(opened);
        if (m_engine.m_signing && !m_engine.m_recipients.empty())
            prepareSigning();
        // The first pass assumes every file can be read: the entry count
        // lies inside the digested bytes. When some could not, the digest is
        // made once more, quietly, for the files that remain.
        uint32_t assumed = static_cast<uint32_t>(m_files.size());
        ErrorInfo result = digestPass(false, assumed);
        const auto included = static_cast<uint32_t>(
            std::count_if(m_files.begin(), m_files.end(), [](const SourceFile& f) { return f.included; }));
        if (result.ok() && included == 0)
            return ErrorInfo(ErrorCode::InvalidData, CategorySystem);
        if (result.ok() && included != assumed)
            result = digestPass(true, included);
        if (!result.ok())
            return result;
        m_count = included;
        return writePass();
    }

private:
    // The own certificate and its private key, when both are at hand;
    // otherwise the package is made unsigned with a notice saying why.
    void prepareSigning()
    {
        m_signer = OwnCertificate::find(CertStore::ownSubject());
        if (!m_signer) {
            m_engine.m_signingNotice = u"The package was not signed: you have no identity of your own.";
            return;
        }
        Result<PrivateKey> found = KeyContainer::keyFor(m_signer.x509());
        m_signingKey = std::move(found).valueOr(PrivateKey());
        if (!m_signingKey) {
            const ErrorInfo& reason = found.error();
            m_signer = CertRef();
            m_engine.m_signingNotice = reason.code() == ErrorCode::KeyringUnavailable
                ? u"The package was not signed: your private key is not at hand, because the keyring is locked or not running."
                : KeyContainer::isKeyKeeperError(reason) && reason.code() != ErrorCode::KeyringSecretMissing
                // A key on a token: the token's own sentence says why.
                ? u"The package was not signed: your private key is not at hand. " + reason.text()
                : u"The package was not signed: your private key is not at hand.";
        }
    }

    // Reads one file's `size` bytes into the stream as source `tag`;
    // `progress` gets the bytes of the file done so far after every read and
    // answers false to stop. A file that ends early gives `shortCode`.
    ErrorInfo streamFile(RingWriter& writer, NativeHandle fd, uint64_t size, int64_t tag, uint32_t shortCode,
                         const std::function<bool(uint64_t)>& progress)
    {
        uint64_t done = 0;
        if (size == 0) {
            if (!writer.room())
                return ErrorInfo(0, CategoryCancelled);
            writer.advance(0, tag, true);
            return ErrorInfo(0, CategorySuccess);
        }
        while (done < size) {
            Chunk* chunk = writer.room();
            if (!chunk)
                return ErrorInfo(0, CategoryCancelled);
            const size_t want = static_cast<size_t>(std::min<uint64_t>(size - done, chunk->capacity - chunk->size));
            size_t got = 0;
            if (!readFile(fd, chunk->data + chunk->size, want, got))
                return ErrorInfo(lastSystemError(), CategorySystem);
            done += got;
            writer.advance(got, tag, done == size);
            if (got < want)
                return ErrorInfo(shortCode, CategorySystem);
            if (!progress(done))
                return ErrorInfo(0, CategoryCancelled);
        }
        return ErrorInfo(0, CategorySuccess);
    }

    // The engine's report; the stop request counts as a false answer.
    bool report(uint32_t operation, uint64_t total, uint64_t done) { return m_engine.report(operation, total, done); }

    // WritingFile for each block between two positions of a file, with the
    // stored name as current name.
    bool reportBlocks(const SourceFile& file, const std::u16string& storedName, uint64_t from, uint64_t to)
    {
        UserParameter* parameter = m_engine.m_userParameter;
        const std::u16string* previous = parameter ? parameter->currentName : nullptr;
        if (parameter)
            parameter->currentName = &storedName;
        bool go = !m_engine.stopRequested();
        for (uint64_t block = from - from % CopyBlock; go && block < to;) {
            block = std::min(block + CopyBlock, to);
            if (block > from)
                go = report(WritingFile, file.size, block);
        }
        // A size that is a whole number of blocks ends with an empty block.
        if (go && to == file.size && from < to && file.size % CopyBlock == 0)
            go = report(WritingFile, file.size, file.size);
        if (parameter)
            parameter->currentName = previous;
        return go;
    }

    // The first pass: the inner container's digest and the files' digests
    // and sizes. `quiet` repeats it without reports for the files that could
    // be read the first time; one that cannot be read now has changed.
    ErrorInfo digestPass(bool quiet, uint32_t count)
    {
        // A signed package's tree digest takes more consumers, each holding
        // a chunk while it digests it: the ring has room for all of them.
        const bool signing = static_cast<bool>(m_signingKey);
        TreeDigest tree(signing ? TreeDigest::defaultLanes() : 0, ContainerDigestedOffset);
        const size_t lanes = signing ? tree.lanes() : 0;
        ChunkRing ring(StreamRingSlots + lanes, StreamChunkSize, 2 + lanes);
        StreamPipeline pipeline;
        pipeline.addRing(ring);
        Md5Digest digest {};
        bool digested = false;
        pipeline.run([&] { digested = digestStream(ring, 0, ContainerDigestedOffset, digest); });
        pipeline.run([&] { digestFiles(ring, 1, m_files, false, pipeline); });
        for (size_t lane = 0; lane < lanes; ++lane)
            pipeline.run([&, lane] { tree.consume(ring, 2 + lane, lane); });

        RingWriter writer(ring, ContainerDigestedOffset);
        const std::vector<uint8_t> head = le32Bytes({PlainContainer, ContainerVersion, count});
        ErrorInfo result(0, CategorySuccess);
        if (!writer.put(head.data(), head.size()))
            result = ErrorInfo(0, CategoryCancelled);
        for (size_t i = 0; i < m_files.size() && result.ok(); ++i) {
            SourceFile& file = m_files[i];
            if (!file.included)
                continue;
            NativeHandle handle = InvalidHandle;
            const ErrorInfo opened = openRegularFile(nativeFromPath(*file.path), handle);
            if (!opened.ok()) {
                if (quiet) {
                    result = changed(i);
                    break;
                }
                // The user decides whether the package goes on without this file.
                file.included = false;
                if (!m_engine.reportError(opened, file.path) || m_engine.stopRequested())
                    result = ErrorInfo(0, CategoryCancelled);
                continue;
            }
            const FileHandle source(handle);
            (void)::posix_fadvise(handle, 0, 0, POSIX_FADV_SEQUENTIAL);
            if (!fileSize(handle, file.size)) {
                result = readFailed(i, ErrorInfo(lastSystemError(), CategorySystem));
                break;
            }
            const std::u16string storedName = m_engine.entryName(*file.path);
            const std::vector<uint8_t> header = entryHeaderBytes(DataEntry, storedName, file.size);
            if (header.empty()) {
                result = ErrorInfo(ErrorCode::InvalidData, CategorySystem);
                break;
            }
            if (!writer.put(header.data(), header.size())) {
                result = ErrorInfo(0, CategoryCancelled);
                break;
            }
            uint64_t reported = 0;
            result = streamFile(writer, handle, file.size, static_cast<int64_t>(i), ErrorCode::HandleEof,
                [&](uint64_t done) {
                    const bool go = quiet ? !m_engine.stopRequested() : reportBlocks(file, storedName, reported, done);
                    reported = done;
                    return go;
                });
            if (!result.ok() && quiet && result.code() == ErrorCode::HandleEof)
                result = changed(i);
            else if (result.category() == CategorySystem)
                result = readFailed(i, result);
        }
        if (result.ok()) {
            writer.finish();
        } else {
            pipeline.abortAll();
        }
        pipeline.join();
        if (pipeline.failed() && (result.ok() || result.category() == CategoryCancelled))
            result = pipeline.error();
        if (result.ok() && (!digested || (signing && !tree.finish(m_contentDigest))))
            result = ErrorInfo(ErrorCode::NteBadUid, CategorySystem);
        if (result.ok()) {
            m_innerDigest = digest;
            m_innerSize = writer.position();
        }
        return result;
    }

    // The second pass: the package itself.
    ErrorInfo writePass()
    {
        const bool encrypting = !m_engine.m_recipients.empty();
        std::unique_ptr<SessionKey> key;
        std::vector<uint8_t> prefix;
        if (encrypting) {
            const FileCipher cipher;
            key = cipher.generateSessionKey(true);
            std::vector<X509*> certificates;
            try {
                certificates.reserve(m_engine.m_recipients.size());
            } catch (const std::bad_alloc&) {
                return ErrorInfo(ErrorCode::NotEnoughMemory, CategorySystem);
            }
            for (const ContactRecord* recipient : m_engine.m_recipients)
                certificates.push_back(recipient ? recipient->certItem().certificate().x509() : nullptr);
            std::vector<uint8_t> envelope;
            if (!key || !encodeEnvelope(*key, certificates.data(), certificates.size(), envelope))
                return ErrorInfo(ErrorCode::CannotMake, CategorySystem);
            std::vector<uint8_t> signature;
            if (m_signingKey && !sign(envelope, certificates, *key, signature))
                return ErrorInfo(ErrorCode::CannotMake, CategorySystem);
            // The outer entries keep the names of temporary files, which
            // carry no information about the content.
            const uint32_t entries = signature.empty() ? 2 : 3;
            prefix = le32Bytes({ContainerMagic, 0, 0, 0, 0, EncryptedPackage, ContainerVersion, entries});
            if (!signature.empty()) {
                const std::vector<uint8_t> signatureHeader = entryHeaderBytes(SignatureEntry,
                    fromUtf8(temporaryName()), signature.size());
                prefix.insert(prefix.end(), signatureHeader.begin(), signatureHeader.end());
                prefix.insert(prefix.end(), signature.begin(), signature.end());
            }
            const std::vector<uint8_t> envelopeHeader = entryHeaderBytes(EnvelopeEntry, fromUtf8(temporaryName()),
                envelope.size());
            const std::vector<uint8_t> cipherHeader = entryHeaderBytes(DataEntry, fromUtf8(temporaryName()),
                StreamCipher::cipherSize(m_innerSize));
            prefix.insert(prefix.end(), envelopeHeader.begin(), envelopeHeader.end());
            prefix.insert(prefix.end(), envelope.begin(), envelope.end());
            prefix.insert(prefix.end(), cipherHeader.begin(), cipherHeader.end());
        }
        const uint64_t packageSize = encrypting ? prefix.size() + StreamCipher::cipherSize(m_innerSize) : m_innerSize;

        PackageOutput& output = m_output;
        ErrorInfo result(0, CategorySuccess);

        // plain -> [encryption, file check]; cipher -> [outer digest, writer].
        // Without recipients the plain stream is the package: its digest is
        // the inner one, known from the first pass.
        ChunkRing plain(StreamRingSlots, StreamChunkSize, 2);
        ChunkRing cipher(encrypting ? StreamRingSlots : 1, StreamChunkSize + 2 * StreamCipher::BlockSize, 2);
        StreamPipeline pipeline;
        pipeline.addRing(plain);
        pipeline.addRing(cipher);
        Md5Digest outerDigest {};
        bool digested = false;
        bool written = true;
        const NativeHandle fd = output.handle();
        const bool synced = output.synced();
        if (encrypting) {
            pipeline.run([&] { encryptStream(plain, 0, cipher, prefix, *key, pipeline); });
            pipeline.run([&] { digested = digestStream(cipher, 0, ContainerDigestedOffset, outerDigest); });
            pipeline.run([&] { written = writeStream(cipher, 1, fd, 0, pipeline, synced); });
        } else {
            pipeline.run([&] { written = writeStream(plain, 0, fd, 0, pipeline, synced); });
        }
        pipeline.run([&] { digestFiles(plain, 1, m_files, true, pipeline); });

        RingWriter writer(plain, 0);
        ContainerHeader header;
        header.digest = m_innerDigest;
        header.contentType = PlainContainer;
        header.entryCount = m_count;
        const ContainerHeader::Bytes headerBytes = header.encode();
        if (!writer.put(headerBytes.data(), headerBytes.size()))
            result = ErrorInfo(0, CategoryCancelled);
        uint64_t pieces = 0;
        const auto progress = [&]() {
            if (m_engine.stopRequested())
                return false;
            if (!encrypting)
                return true;
            for (; (pieces + 1) * CipherPiece <= writer.position(); ++pieces)
                if (!report(Encrypting, m_innerSize, (pieces + 1) * CipherPiece))
                    return false;
            return true;
        };
        for (size_t i = 0; i < m_files.size() && result.ok(); ++i) {
            SourceFile& file = m_files[i];
            if (!file.included)
                continue;
            NativeHandle handle = InvalidHandle;
            uint64_t size = 0;
            if (!openRegularFile(nativeFromPath(*file.path), handle).ok() || !fileSize(handle, size) || size != file.size) {
                if (handle != InvalidHandle)
                    ::close(handle);
                result = changed(i);
                break;
            }
            const FileHandle source(handle);
            (void)::posix_fadvise(handle, 0, 0, POSIX_FADV_SEQUENTIAL);
            const std::vector<uint8_t> entry = entryHeaderBytes(DataEntry, m_engine.entryName(*file.path), file.size);
            if (!writer.put(entry.data(), entry.size()) || !progress()) {
                result = ErrorInfo(0, CategoryCancelled);
                break;
            }
            result = streamFile(writer, handle, file.size, static_cast<int64_t>(i), ErrorCode::FileChanged,
                [&](uint64_t) { return progress(); });
            // The file is read to its end: bytes beyond the first pass's
            // size mean it grew while it was being packed.
            uint8_t beyond = 0;
            size_t more = 0;
            if (result.ok() && readFile(handle, &beyond, 1, more) && more > 0)
                result = ErrorInfo(ErrorCode::FileChanged, CategorySystem);
            if (result.code() == ErrorCode::FileChanged)
                result = changed(i);
            else if (result.category() == CategorySystem)
                result = readFailed(i, result);
        }
        if (result.ok())
            writer.finish();
        else
            pipeline.abortAll();
        pipeline.join();
        if (pipeline.failed() && (result.ok() || result.category() == CategoryCancelled)) {
            result = pipeline.error();
            if (result.code() == ErrorCode::FileChanged && pipeline.failedFile() >= 0)
                result = changed(static_cast<size_t>(pipeline.failedFile()));
            // The package's own file could not take the bytes (a full disk).
            else if (!written)
                return outputFailed(result);
        }
        // A stop while encrypting fails the encryption stage.
        if (result.category() == CategoryCancelled && encrypting)
            result = ErrorInfo(ErrorCode::CannotMake, CategorySystem);
        if (!result.ok())
            return result;
        if (encrypting && !progress())
            return ErrorInfo(ErrorCode::CannotMake, CategorySystem);
        if (encrypting && !report(Encrypting, m_innerSize, StreamCipher::cipherSize(m_innerSize)))
            return ErrorInfo(ErrorCode::CannotMake, CategorySystem);
        if (encrypting) {
            if (!digested)
                return ErrorInfo(ErrorCode::NteBadUid, CategorySystem);
            if (!writeAllAt(fd, outerDigest.data(), outerDigest.size(), ContainerDigestOffset))
                return outputFailed(ErrorInfo(lastSystemError(), CategorySystem));
        }
        result = output.finish(packageSize);
        if (!result.ok())
            return outputFailed(result);
        m_engine.m_packageSigned = static_cast<bool>(m_signingKey);
        return result;
    }

    // The signature entry for the envelope, its recipients' certificates
    // and the first pass's tree digest.
    bool sign(const std::vector<uint8_t>& envelope, const std::vector<X509*>& certificates, const SessionKey& key,
        std::vector<uint8_t>& entry) const
    {
        SignatureStatement statement;
        return packageStatement(m_contentDigest, envelope, certificates.data(), certificates.size(), statement)
            && makeSignatureEntry(statement, m_signer.x509(), m_signingKey.get(), key, entry, m_engine.m_signingTime);
    }

    // A failure of the package's own file, which the engine names (a
    // caller's descriptor has no path to name).
    ErrorInfo outputFailed(const ErrorInfo& error)
    {
        if (m_engine.m_packageOutput == InvalidHandle)
            m_engine.m_failedPath = m_engine.m_packagePath;
        return error;
    }

    // A file that is not what it was in the first pass; reported with its path.
    ErrorInfo changed(size_t index)
    {
        const ErrorInfo result(ErrorCode::FileChanged, CategorySystem);
        (void)m_engine.reportError(result, m_files[index].path);
        return result;
    }

    // A source file that could not be read to its end, which the engine names.
    ErrorInfo readFailed(size_t index, const ErrorInfo& error)
    {
        m_engine.m_failedPath = *m_files[index].path;
        return error;
    }

    PackageEngine& m_engine;
    PackageOutput m_output;
    std::vector<SourceFile> m_files;
    Md5Digest m_innerDigest {};
    uint64_t m_innerSize = 0;
    uint32_t m_count = 0;
    CertRef m_signer;
    PrivateKey m_signingKey;
    Sha256Digest m_contentDigest {};
};

ErrorInfo PackageEngine::createPackage()
{
    // A key on a token logs in once for the whole creation.
    const KeyUseScope keyUse;
    m_packageSigned = false;
    m_signingNotice.clear();
    m_failedPath.clear();
    if (stopRequested())
        return stoppedResult();
    if (m_files.empty() || (m_packagePath.empty() && m_packageOutput == InvalidHandle))
        return ErrorInfo(ErrorCode::InvalidData, CategorySystem);
    if (m_packageOutput == InvalidHandle) {
        const std::u16string& path = m_packagePath;
        const size_t slash = path.rfind(u'/');
        removeStaleTemporaries(slash == std::u16string::npos ? u"." : slash == 0 ? u"/" : path.substr(0, slash));
    }
    Creation creation(*this);
    const ErrorInfo result = creation.run();
    return !result.ok() && stopRequested() ? stoppedResult() : result;
}

} // namespace PxaUtils
