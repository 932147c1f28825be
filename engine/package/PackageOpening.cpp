// Opening a package in one verified pass. The package is read once: its
// digest, the decryption and the inner container's reader and digest run as
// a pipeline, and every file waits unrevealed (see PendingExtraction) until
// both digests have been verified at the end. A damaged package therefore
// leaves the destination exactly as it was.
//
// A signed package's signature entry is opened with the session key and
// checked against the envelope (its digest, its recipients and the
// certificate of the user's that opened it) before the content streams; the
// tree digest of the inner container is computed in the same pass (its
// blocks on several threads) and must equal the signed one before anything
// is revealed.
//
// Threads: one reads the package, one digests it, one decrypts, one digests
// the inner container; the engine's own thread reads the inner container,
// writes the files and makes every report.

#include "package/PackageEngine.h"

#include "identity/KeyUseScope.h"

#include "core/FileHandle.h"
#include "core/FileIo.h"
#include "core/SystemError.h"
#include "crypto/Envelope.h"
#include "crypto/EnvelopeOwnRecipient.h"
#include "crypto/SessionKey.h"
#include "stream/StreamCipher.h"
#include "package/ContainerEntry.h"
#include "crypto/ContainerDigest.h"
#include "package/ContainerHeader.h"
#include "package/ContainerStreamReader.h"
#include "package/PackageContainer.h"
#include "package/PendingExtraction.h"
#include "package/RegularFile.h"
#include "package/SignatureEntry.h"
#include "stream/StreamDigest.h"
#include "stream/RingWriter.h"
#include "stream/StreamPipeline.h"
#include "stream/TreeDigest.h"

#include <algorithm>
#include <ctime>
#include <fcntl.h>
#include <optional>
#include <unistd.h>

namespace PxaUtils {

namespace {

// ExtractingFile is reported per block of a file, as the block-by-block copy did.
constexpr uint64_t CopyBlock = 4096;

// Entries point the user parameter's current name at their own name while
// they report; it is cleared when the opening ends, so that no later report
// carries a pointer to a name that no longer exists.
class CurrentNameReset {
public:
    explicit CurrentNameReset(UserParameter* userParameter)
        : m_userParameter(userParameter)
    {
    }
    ~CurrentNameReset()
    {
        if (m_userParameter)
            m_userParameter->currentName = nullptr;
    }
    CurrentNameReset(const CurrentNameReset&) = delete;
    CurrentNameReset& operator=(const CurrentNameReset&) = delete;

private:
    UserParameter* m_userParameter;
};

ErrorInfo notAPackage()
{
    return ErrorInfo(ErrorCode::BadFormat, CategorySystem);
}


// Producer of `ring`: the package's bytes from `from` to `to`.
void readStream(NativeHandle fd, uint64_t from, uint64_t to, ChunkRing& ring, StreamPipeline& pipeline)
{
    RingWriter writer(ring, from);
    while (writer.position() < to) {
        Chunk* chunk = writer.room();
        if (!chunk)
            return;
        const size_t want = static_cast<size_t>(std::min<uint64_t>(to - writer.position(), chunk->capacity - chunk->size));
        size_t got = 0;
        if (!readFileAt(fd, chunk->data + chunk->size, want, writer.position(), got)) {
            pipeline.fail(ErrorInfo(lastSystemError(), CategorySystem));
            return;
        }
        writer.advance(got);
        if (got < want) {
            // The package shrank while it was being read.
            pipeline.fail(notAPackage());
            return;
        }
    }
    writer.finish();
}

// Consumer `index` of `package`, producer of `plain`: the ciphertext bytes
// [offset, offset + size) decrypted. `padded` tells whether the final block's
// padding was right (a wrong key or a damaged ciphertext fails it).
void decryptStream(ChunkRing& package, size_t index, uint64_t offset, uint64_t size, const SessionKey& key,
                   ChunkRing& plain, bool& padded)
{
    RingWriter out(plain, 0);
    StreamCipher aes;
    padded = false;
    if (!aes.start(false, key)) {
        package.detach(index);
        plain.finish();
        return;
    }
    const uint64_t end = offset + size;
    uint64_t done = 0;
    while (done < size) {
        const Chunk* chunk = package.next(index);
        if (!chunk)
            break;
        const uint64_t from = std::max(chunk->position, offset);
        const uint64_t to = std::min(chunk->position + chunk->size, end);
        bool ok = true;
        if (from < to) {
            Chunk* target = out.room();
            size_t written = 0;
            ok = target
                && aes.update(chunk->data + (from - chunk->position), static_cast<size_t>(to - from), target->data,
                    written);
            if (ok) {
                out.advance(written);
                out.flush();
            }
            done += to - from;
        }
        package.release(index);
        if (!ok)
            break;
    }
    // The rest of the package goes on to its digest without this thread.
    package.detach(index);
    if (done < size || plain.aborted()) {
        plain.abort();
        return;
    }
    Chunk* target = out.room();
    size_t written = 0;
    padded = target && aes.finish(target->data, written);
    if (padded)
        out.advance(written);
    out.finish();
}

} // namespace

// One opening: the reader's sink, which writes each file as an unnamed file
// and reports ExtractingFile per block.
class PackageEngine::Opening : public ContainerStreamReader::Sink {
public:
    Opening(PackageEngine& engine, PendingExtraction& pending)
        : m_engine(engine)
        , m_pending(pending)
    {
    }

    ErrorInfo beginEntry(const EntryHeader& header, const std::u16string& name) override
    {
        m_name = name;
        m_size = header.dataSize;
        m_done = 0;
        return m_pending.begin(name);
    }

    ErrorInfo entryData(const uint8_t* data, size_t size) override
    {
        const ErrorInfo written = m_pending.write(data, size);
        if (!written.ok())
            return written;
        const uint64_t to = m_done + size;
        UserParameter* parameter = m_engine.m_userParameter;
        if (parameter)
            parameter->currentName = &m_name;
        bool go = !m_engine.stopRequested();
        for (uint64_t block = m_done - m_done % CopyBlock + CopyBlock; go && block <= to; block += CopyBlock)
            go = m_engine.report(ExtractingFile, m_size, block);
        if (go && to == m_size && m_size % CopyBlock != 0)
            go = m_engine.report(ExtractingFile, m_size, m_size);
        m_done = to;
        if (!go)
            return ErrorInfo(ErrorCode::Cancelled, CategorySystem);
        return ErrorInfo(0, CategorySuccess);
    }

    ErrorInfo endEntry() override { return m_pending.end(); }

private:
    PackageEngine& m_engine;
    PendingExtraction& m_pending;
    std::u16string m_name;
    uint64_t m_size = 0;
    uint64_t m_done = 0;
};

ErrorInfo PackageEngine::openPackage()
{
    // A key on a token logs in once for the whole opening.
    const KeyUseScope keyUse;
    m_signatureOutcome = SignatureOutcome();
    m_failedPath.clear();
    if (stopRequested())
        return stoppedResult();
    const ErrorInfo result = extractPackage();
    return !result.ok() && stopRequested() ? stoppedResult() : result;
}

ErrorInfo PackageEngine::extractPackage()
{
    if (m_packagePath.empty() || m_destinationFolder.empty())
        return ErrorInfo(ErrorCode::InvalidParameter, CategorySystem);
    if (stopRequested())
        return ErrorInfo(ErrorCode::Cancelled, CategorySystem);
    removeStaleTemporaries(m_destinationFolder);
    const CurrentNameReset nameReset(m_userParameter);

    // The package is only read, so a read-only package opens as well.
    NativeHandle handle = InvalidHandle;
    if (!openRegularFile(m_packagePath, handle).ok())
        return ErrorInfo(ErrorCode::FileInvalid, CategorySystem);
    const FileHandle packageFile(handle);
    uint64_t packageSize = 0;
    if (!fileSize(handle, packageSize))
        return ErrorInfo(lastSystemError(), CategorySystem);
    const auto damaged = [&](const ErrorInfo& error) {
        (void)reportError(error, nullptr);
        return error;
    };

    // The outer header and entry table are read first (the reader seeks past
    // the data); the digest over all of it is checked as the bytes stream.
    PackageContainer outer;
    ErrorInfo result = outer.openUnverified(::fcntl(handle, F_DUPFD_CLOEXEC, 0));
    ContainerEntries entries;
    if (result.ok())
        result = outer.listEntries(entries);
    if (!result.ok())
        return damaged(result.code() == ErrorCode::InvalidHandle ? notAPackage() : result);
    const ContainerHeader outerHeader = outer.header();
    const bool encrypted = (outerHeader.contentType & EncryptedPackage) != 0;

    // The whole package's digest, read separately: only to tell a damaged
    // package from a valid one that cannot be opened.
    const auto outerDigestMatches = [&]() -> std::optional<bool> {
        if (!seekTo(handle, ContainerDigestedOffset))
            return std::nullopt;
        const std::optional<Md5Digest> digest = containerDigest(handle, m_callback, m_userParameter);
        if (!digest)
            return std::nullopt;
        return *digest == outerHeader.digest;
    };

    std::unique_ptr<SessionKey> key;
    const ContainerEntry* envelopeEntry = nullptr;
    const ContainerEntry* cipherEntry = nullptr;
    const ContainerEntry* signatureEntry = nullptr;
    std::optional<SignedStatement> signature;
    if (encrypted) {
        // Readers rely on the flags, not on the order: a later entry of the
        // same kind replaces an earlier one.
        for (const ContainerEntry& entry : entries)
            (entry.isEnvelope() ? envelopeEntry : entry.isSignature() ? signatureEntry : cipherEntry) = &entry;
        std::vector<uint8_t> envelope;
        std::vector<uint8_t> signatureBytes;
        if (!envelopeEntry || !cipherEntry || cipherEntry->dataOffset() + cipherEntry->dataSize() > packageSize
            || !envelopeEntry->readData(MaxEnvelopeSize, envelope)
            || (signatureEntry && !signatureEntry->readData(MaxSignatureEntrySize, signatureBytes)))
            return damaged(notAPackage());
        OwnRecipientMatch match;
        key = readEnvelope(envelope.data(), envelope.size(), nullptr, nullptr, &match);
        if (!key) {
            const std::optional<bool> intact = outerDigestMatches();
            if (!intact)
                return ErrorInfo(ErrorCode::NteBadUid, CategorySystem);
            if (!*intact)
                return damaged(notAPackage());
            // A valid package that is not for this user: the envelope tells.
            (void)readEnvelope(envelope.data(), envelope.size(), m_callback, m_userParameter);
            return ErrorInfo(ErrorCode::CannotMake, CategorySystem);
        }
        if (signatureEntry) {
            signature.emplace();
            if (!openPackageSignature(signatureBytes, envelope, *key, match, *signature)) {
                // Damage that the package's digest shows is reported as such.
                const std::optional<bool> intact = outerDigestMatches();
                if (!intact)
                    return ErrorInfo(ErrorCode::NteBadUid, CategorySystem);
                return damaged(*intact ? signatureInvalid() : notAPackage());
            }
        }
    }

    // Validation of the outer part is done; extraction follows per file.
    const uint64_t streamStart = encrypted ? cipherEntry->dataOffset() : ContainerHeaderSize;
    if (!report(Hashing, packageSize, streamStart))
        return ErrorInfo(ErrorCode::NteBadUid, CategorySystem);
    // The decryption starts; from here on every report is about the user's files.
    if (encrypted && !report(Decrypting, cipherEntry->dataSize(), 0))
        return ErrorInfo(ErrorCode::CannotMake, CategorySystem);

    PendingExtraction pending;
    if (!pending.open(m_destinationFolder).ok())
        return ErrorInfo(ErrorCode::Directory, CategorySystem);
    // Whatever ends the opening, a failure to write names its file.
    const struct FailedPathCopy {
        const PendingExtraction& pending;
        std::u16string& path;
        ~FailedPathCopy() { path = pending.failedPath(); }
    } failedPathCopy {pending, m_failedPath};
    Opening sink(*this, pending);
    ContainerStreamReader reader(sink);

    // package -> [outer digest, decryption]; plain -> [inner digest, reader,
    // tree digest lanes of a signed package]. A plain package is read
    // directly: its digest is the inner one.
    TreeDigest tree(signature ? TreeDigest::defaultLanes() : 0, ContainerDigestedOffset);
    const size_t lanes = signature ? tree.lanes() : 0;
    ChunkRing packageRing(StreamRingSlots, StreamChunkSize, 2);
    ChunkRing plainRing(encrypted ? StreamRingSlots + lanes : 1, StreamChunkSize + 2 * StreamCipher::BlockSize,
        2 + lanes);
    StreamPipeline pipeline;
    pipeline.addRing(packageRing);
    pipeline.addRing(plainRing);
    Md5Digest outerDigest {};
    Md5Digest innerDigest {};
    bool outerDigested = false;
    bool innerDigested = false;
    bool padded = false;
    pipeline.run([&] { readStream(handle, ContainerDigestedOffset, packageSize, packageRing, pipeline); });
    pipeline.run([&] { outerDigested = digestStream(packageRing, 0, ContainerDigestedOffset, outerDigest); });
    if (encrypted) {
        pipeline.run([&] {
            decryptStream(packageRing, 1, cipherEntry->dataOffset(), cipherEntry->dataSize(), *key, plainRing, padded);
        });
        pipeline.run([&] { innerDigested = digestStream(plainRing, 0, ContainerDigestedOffset, innerDigest); });
        for (size_t lane = 0; lane < lanes; ++lane)
            pipeline.run([&, lane] { tree.consume(plainRing, 2 + lane, lane); });
    } else {
        // The reader starts at the first byte; the ring at the digested part.
        const ContainerHeader::Bytes head = outerHeader.encode();
        result = reader.feed(head.data(), ContainerDigestedOffset);
    }

    ChunkRing& ring = encrypted ? plainRing : packageRing;
    const size_t index = 1;
    while (result.ok()) {
        const Chunk* chunk = ring.next(index);
        if (!chunk)
            break;
        result = reader.feed(chunk->data, chunk->size);
        ring.release(index);
    }
    const bool readAll = result.ok() && ring.drained(index);
    const bool stopped = result.code() == ErrorCode::Cancelled || stopRequested();
    if (stopped || (!result.ok() && result.code() != ErrorCode::BadFormat && result.code() != ErrorCode::InvalidData)) {
        // A stop or a failure to write: nothing more to learn from the package.
        pipeline.abortAll();
    } else if (!readAll) {
        // Damage, or a hostile name: the package's digest still decides which.
        ring.detach(index);
        if (encrypted)
            plainRing.abort();
    }
    pipeline.join();
    if (stopped)
        return ErrorInfo(ErrorCode::Cancelled, CategorySystem);
    if (!result.ok() && result.code() != ErrorCode::BadFormat && result.code() != ErrorCode::InvalidData)
        return result;
    if (pipeline.failed() && pipeline.error().code() != ErrorCode::BadFormat)
        return pipeline.error();
    if (!outerDigested)
        return ErrorInfo(ErrorCode::NteBadUid, CategorySystem);
    if (outerDigest != outerHeader.digest || pipeline.failed())
        return damaged(notAPackage());
    if (encrypted && readAll && !padded)
        return ErrorInfo(ErrorCode::CannotMake, CategorySystem);
    if (result.ok() && !readAll)
        result = notAPackage();
    if (result.ok())
        result = reader.finish();
    if (result.ok() && encrypted && (!innerDigested || innerDigest != reader.header().digest))
        result = innerDigested ? notAPackage() : ErrorInfo(ErrorCode::NteBadUid, CategorySystem);
    if (!result.ok())
        return result.code() == ErrorCode::BadFormat ? damaged(result) : result;
    if (signature) {
        Sha256Digest content {};
        if (!tree.finish(content))
            return ErrorInfo(ErrorCode::NteBadUid, CategorySystem);
        if (content != signature->statement.contentDigest)
            return damaged(signatureInvalid());
        m_signatureOutcome = PxaUtils::signatureOutcome(*signature, true, static_cast<int64_t>(std::time(nullptr)));
    }
    if (m_requireContactSignature && m_signatureOutcome.state != SignatureState::SignedByContact)
        return signatureRequired();
    // The user decides about a sender the contacts do not vouch for before
    // the destination is even looked at, so a No has nothing to undo.
    const SignatureState state = m_signatureOutcome.state;
    if ((state == SignatureState::SignedByStranger || state == SignatureState::SignedWithOtherKey) && m_senderHandler
        && !m_senderHandler(m_signatureOutcome))
        return senderDeclined();
    if (stopRequested())
        return ErrorInfo(ErrorCode::Cancelled, CategorySystem);

    // Verified: the files may take their places.
    std::vector<std::u16string> existing;
    result = pending.plan(existing);
    if (!result.ok())
        return result;
    OverwriteAnswer answer = OverwriteAnswer::Replace;
    if (!existing.empty() && m_overwriteHandler)
        answer = m_overwriteHandler(existing);
    if (answer == OverwriteAnswer::Cancel)
        return overwriteCancelled();
    if (stopRequested())
        return ErrorInfo(ErrorCode::Cancelled, CategorySystem);
    return pending.reveal(answer == OverwriteAnswer::KeepBoth, [this] { return stopRequested(); });
}

} // namespace PxaUtils
