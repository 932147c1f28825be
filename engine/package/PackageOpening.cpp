// Opening a package in one verified pass. The package is read once: its
// digest, the decryption and the inner container's reader and digest run as
// a pipeline, and every file waits unrevealed (see PendingExtraction) until
// the whole package has been verified at the end. A damaged package
// therefore leaves the destination exactly as it was. Listing a package is
// the same pass with a sink that keeps names and sizes and writes nothing.
//
// A signed package's signature entry is opened with the session key and
// checked against the envelope (its digest, its recipients and the
// certificate of the user's that opened it) before the content streams; the
// tree digest of the inner container is computed in the same pass (its
// blocks on several threads) and must equal the signed one before anything
// is revealed.
//
// Once the key is known, the package's bytes decide nothing early: a
// signature entry that does not open, a wrong padding, a wrong digest, a
// broken structure or a file that cannot be written all let the pass run to
// the end, and every one of them gives the same answer then. An outsider who
// can have packages opened and see the outcome learns nothing from which
// check failed, neither from the message nor from the time it took.
//
// PackageEngine::writeContent runs the pass twice (see ContentPass): the
// first verifies while it copies the package's bytes and writes nothing, the
// second reads that copy with the first one's session key and hands the
// chosen files' bytes to the content writer.
//
// Threads: one reads the package, one digests it, one decrypts, one digests
// the inner container; the engine's own thread reads the inner container,
// writes the files and makes every report.

#include "package/PackageEngine.h"

#include "identity/KeyUseScope.h"

#include "core/FileHandle.h"
#include "core/FileIo.h"
#include "core/NativePath.h"
#include "core/SystemError.h"
#include "core/TemporaryFile.h"
#include "core/TemporarySweep.h"
#include "core/TextArena.h"
#include "crypto/Envelope.h"
#include "crypto/EnvelopeOwnRecipient.h"
#include "crypto/SessionKey.h"
#include "stream/StreamCipher.h"
#include "package/ContainerEntry.h"
#include "package/ContentPass.h"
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
#include <deque>
#include <functional>
#include <fcntl.h>
#include <optional>
#include <unistd.h>

namespace PxaUtils {

namespace {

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
void readStream(NativeHandle fd, uint64_t from, uint64_t to, ChunkRing& ring, StreamPipeline& pipeline,
                NativeHandle copy = InvalidHandle)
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
        // writeContent's copy of what was read (see readPackage).
        if (copy != InvalidHandle && !writeFile(copy, chunk->data + chunk->size, got)) {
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

// The entries of the inner container as one pass reads them. While
// extracting, an entry's data go to an unrevealed file of `pending`, which
// also keeps its name and size for the reports after verification; a
// listing writes nothing and keeps each entry's name and size here (the
// names in one arena, since a package may hold a great many).
//
// Everything here comes from content that is not yet verified, so nothing
// here ends the pass: a failure of a file (a name that would lead outside, a
// size that fills the disk) is held and told only once the package has
// verified. After such a failure, and for the bytes after a damaged
// structure, the data still go to one scratch file that is never revealed,
// so that the pass writes as much as it would have and takes as long.
class PackageEngine::Opening : public ContainerStreamReader::Sink {
public:
    struct Entry {
        std::u16string_view name; // in m_names
        uint64_t size = 0;
    };

    // `pending` and `destination` are none for a listing and for
    // writeContent, whose `content` chooses the files its writer gets.
    Opening(PendingExtraction* pending, const std::u16string& destination, ContentPass* content = nullptr)
        : m_pending(pending)
        , m_destination(destination)
        , m_content(content)
    {
    }

    [[nodiscard]] ContentPass* content() const { return m_content; }

    ErrorInfo beginEntry(const EntryHeader& header, const std::u16string& name) override
    {
        // An extraction's files keep their names in `pending`; a listing
        // keeps them here.
        if (!m_pending)
            m_entries.push_back({ m_names.add(name), header.dataSize });
        m_currentName = name;
        m_currentSize = header.dataSize;
        m_written = 0;
        if (m_content)
            m_selected = m_content->selects(name);
        if (m_pending && m_held.ok())
            hold(m_pending->begin(name));
        return ErrorInfo(0, CategorySuccess);
    }

    ErrorInfo entryData(const uint8_t* data, size_t size) override
    {
        // Only the second run of writeContent hands bytes out, and only until
        // the writer refuses them; the pass itself goes on as ever.
        if (m_content && m_selected && m_content->stage == ContentPass::Stage::Write && !m_content->writeFailed
            && !m_content->writer(data, size))
            m_content->writeFailed = true;
        if (!m_pending)
            return ErrorInfo(0, CategorySuccess);
        if (m_held.ok()) {
            hold(m_pending->write(data, size));
            if (m_held.ok()) {
                m_written += size;
                return ErrorInfo(0, CategorySuccess);
            }
        }
        discard(data, size);
        return ErrorInfo(0, CategorySuccess);
    }

    ErrorInfo endEntry() override
    {
        if (m_pending && m_held.ok())
            hold(m_pending->end());
        return ErrorInfo(0, CategorySuccess);
    }

    // Bytes that no entry takes (after a damaged structure): written where
    // the data after a held failure go.
    void discard(const uint8_t* data, size_t size)
    {
        if (!m_pending)
            return;
        if (!m_scratch.isOpen() && !m_scratchTried) {
            m_scratchTried = true;
            const int folder = ::open(nativeFromPath(m_destination).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
            if (folder >= 0) {
                m_scratchFolder.emplace(folder);
                (void)m_scratch.create(folder);
            }
        }
        // A scratch file that cannot be written is no failure: it only
        // keeps the work the same.
        if (m_scratch.isOpen())
            (void)writeFile(m_scratch.handle(), data, size);
    }

    // The first failure of a file, or success.
    [[nodiscard]] const ErrorInfo& held() const { return m_held; }
    // The entry that failed: its name, its size and how many of its bytes
    // were written.
    [[nodiscard]] const std::u16string& heldName() const { return m_heldName; }
    [[nodiscard]] uint64_t heldSize() const { return m_heldSize; }
    [[nodiscard]] uint64_t heldWritten() const { return m_heldWritten; }
    // A listing's entries (an extraction keeps none).
    [[nodiscard]] size_t entryCount() const { return m_entries.size(); }
    [[nodiscard]] std::u16string entryName(size_t entry) const
    {
        return std::u16string(m_entries[entry].name);
    }
    [[nodiscard]] uint64_t entrySize(size_t entry) const { return m_entries[entry].size; }

private:
    void hold(const ErrorInfo& result)
    {
        if (result.ok() || !m_held.ok())
            return;
        m_held = result;
        m_heldName = m_currentName;
        m_heldSize = m_currentSize;
        m_heldWritten = m_written;
    }

    PendingExtraction* m_pending;
    std::u16string m_destination;
    ContentPass* m_content;
    bool m_selected = false;
    std::deque<Entry> m_entries;
    TextArena<char16_t> m_names;
    std::u16string m_currentName;
    uint64_t m_currentSize = 0;
    uint64_t m_written = 0;
    ErrorInfo m_held { 0, CategorySuccess };
    std::u16string m_heldName;
    uint64_t m_heldSize = 0;
    uint64_t m_heldWritten = 0;
    std::optional<FileHandle> m_scratchFolder;
    TemporaryFile m_scratch;
    bool m_scratchTried = false;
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

ErrorInfo PackageEngine::listPackage(std::vector<ListedEntry>& entries)
{
    entries.clear();
    m_signatureOutcome = SignatureOutcome();
    m_packageEncrypted = true;
    if (stopRequested())
        return stoppedResult();
    if (m_packagePath.empty())
        return ErrorInfo(ErrorCode::InvalidParameter, CategorySystem);
    const CurrentNameReset nameReset(m_userParameter);
    Opening listing(nullptr, std::u16string());
    ErrorInfo result = readPackage(listing);
    if (result.ok())
        for (size_t i = 0; i < listing.entryCount(); ++i)
            entries.push_back({ listing.entryName(i), listing.entrySize(i) });
    return !result.ok() && stopRequested() ? stoppedResult() : result;
}

ErrorInfo PackageEngine::readContent(ContentPass& pass)
{
    if (m_packagePath.empty())
        return ErrorInfo(ErrorCode::InvalidParameter, CategorySystem);
    const CurrentNameReset nameReset(m_userParameter);
    Opening sink(nullptr, std::u16string(), &pass);
    return readPackage(sink);
}

ErrorInfo PackageEngine::extractPackage()
{
    if (m_packagePath.empty() || m_destinationFolder.empty())
        return ErrorInfo(ErrorCode::InvalidParameter, CategorySystem);
    if (stopRequested())
        return ErrorInfo(ErrorCode::Cancelled, CategorySystem);
    removeStaleTemporaries(m_destinationFolder);
    const CurrentNameReset nameReset(m_userParameter);

    PendingExtraction pending;
    const auto prepare = [&] { return pending.open(m_destinationFolder).ok(); };
    Opening sink(&pending, m_destinationFolder);
    ErrorInfo result = readPackage(sink, prepare);
    if (!result.ok()) {
        // A file that failed during the pass is named only when that
        // failure is the answer; a damaged package names none.
        if (!sink.held().ok() && result == sink.held())
            m_failedPath = pending.failedPath();
        return result;
    }
    // Whatever ends the opening from here, a failure to write names its file.
    const struct FailedPathCopy {
        const PendingExtraction& pending;
        std::u16string& path;
        ~FailedPathCopy() { path = pending.failedPath(); }
    } failedPathCopy {pending, m_failedPath};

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
    // Only now is each file told by name, as it takes its place.
    std::u16string name;
    for (size_t i = 0; i < pending.fileCount(); ++i) {
        name = pending.storedNameOf(i);
        if (m_userParameter)
            m_userParameter->currentName = &name;
        if (!report(ExtractingFile, pending.sizeOf(i), pending.sizeOf(i))) {
            if (m_userParameter)
                m_userParameter->currentName = nullptr;
            return ErrorInfo(ErrorCode::Cancelled, CategorySystem);
        }
    }
    if (m_userParameter)
        m_userParameter->currentName = nullptr;
    if (stopRequested())
        return ErrorInfo(ErrorCode::Cancelled, CategorySystem);
    return pending.reveal(answer == OverwriteAnswer::KeepBoth, [this] { return stopRequested(); });
}

ErrorInfo PackageEngine::readPackage(Opening& sink, const std::function<bool()>& prepare)
{
    // The package is only read, so a read-only package opens as well.
    // writeContent's second run reads the first one's copy.
    ContentPass* const run = sink.content();
    const bool writing = run && run->stage == ContentPass::Stage::Write;
    NativeHandle handle = InvalidHandle;
    if (writing && run->copy != InvalidHandle) {
        handle = ::fcntl(run->copy, F_DUPFD_CLOEXEC, 0);
        if (handle == InvalidHandle)
            return ErrorInfo(lastSystemError(), CategorySystem);
    } else if (!openRegularFile(m_packagePath, handle).ok()) {
        return ErrorInfo(ErrorCode::FileInvalid, CategorySystem);
    }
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
    m_packageEncrypted = encrypted;

    // writeContent's first run copies the package: the magic and digest as
    // read here, then every byte that streams past (and is digested) below.
    NativeHandle copy = InvalidHandle;
    if (run && !writing && run->copy != InvalidHandle) {
        const ContainerHeader::Bytes head = outerHeader.encode();
        if (!seekTo(run->copy, 0) || !writeFile(run->copy, head.data(), ContainerDigestedOffset))
            return ErrorInfo(lastSystemError(), CategorySystem);
        copy = run->copy;
    }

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
        // An envelope that is no envelope is damage like any other in the
        // package's own part.
        if (!envelopeHasRecipients(envelope.data(), envelope.size()))
            return damaged(notAPackage());
        OwnRecipientMatch match;
        if (writing && run->key) {
            // The copy's envelope is the one the first run opened: its key
            // needs no second use of the private key.
            key = std::move(run->key);
            match = run->match;
        } else {
            key = readPackageEnvelope(envelope.data(), envelope.size(), nullptr, nullptr, &match);
            if (run)
                run->match = match;
        }
        if (!key) {
            const std::optional<bool> intact = outerDigestMatches();
            if (!intact)
                return ErrorInfo(ErrorCode::NteBadUid, CategorySystem);
            if (!*intact)
                return damaged(notAPackage());
            // A valid package that is not for this user: the envelope tells.
            (void)readPackageEnvelope(envelope.data(), envelope.size(), m_callback, m_userParameter);
            return ErrorInfo(ErrorCode::CannotMake, CategorySystem);
        }
        // From here on the key is the user's (or, where the user's
        // RecipientInfo did not open, a random one): whatever the package's
        // bytes make fail is told once, as damage, after the whole package
        // has been read, decrypted and digested.
        if (signatureEntry) {
            signature.emplace();
            if (!openPackageSignature(signatureBytes, envelope, *key, match, *signature))
                signature.reset();
        }
    }

    // Validation of the outer part is done; the pass over the content follows.
    const uint64_t streamStart = encrypted ? cipherEntry->dataOffset() : ContainerHeaderSize;
    if (!report(Hashing, packageSize, streamStart))
        return ErrorInfo(ErrorCode::NteBadUid, CategorySystem);
    if (encrypted && !report(Decrypting, cipherEntry->dataSize(), 0))
        return ErrorInfo(ErrorCode::CannotMake, CategorySystem);
    if (prepare && !prepare())
        return ErrorInfo(ErrorCode::Directory, CategorySystem);
    ContainerStreamReader reader(sink);

    // package -> [outer digest, decryption]; plain -> [inner digest, reader,
    // tree digest lanes of a signed package]. A plain package is read
    // directly: its digest is the inner one. The tree digest is computed
    // whenever there is a signature entry, whether it opened or not, so that
    // the pass takes as long either way.
    TreeDigest tree(signatureEntry ? TreeDigest::defaultLanes() : 0, ContainerDigestedOffset);
    const size_t lanes = signatureEntry ? tree.lanes() : 0;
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
    pipeline.run([&] { readStream(handle, ContainerDigestedOffset, packageSize, packageRing, pipeline, copy); });
    pipeline.run([&] { outerDigested = digestStream(packageRing, 0, ContainerDigestedOffset, outerDigest); });
    ErrorInfo structure(0, CategorySuccess);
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
        structure = reader.feed(head.data(), ContainerDigestedOffset);
    }

    // The engine's thread reads the inner container to its end, whatever it
    // finds on the way, and reports bytes only: nothing of the content is
    // shown before it has been verified.
    ChunkRing& ring = encrypted ? plainRing : packageRing;
    const size_t index = 1;
    const uint32_t passOperation = encrypted ? Decrypting : Hashing;
    const uint64_t passTotal = encrypted ? cipherEntry->dataSize() : packageSize;
    uint64_t passed = encrypted ? 0 : ContainerDigestedOffset;
    bool stopped = false;
    while (const Chunk* chunk = ring.next(index)) {
        if (structure.ok())
            structure = reader.feed(chunk->data, chunk->size);
        else
            sink.discard(chunk->data, chunk->size);
        passed += chunk->size;
        ring.release(index);
        if (!report(passOperation, passTotal, std::min(passed, passTotal))) {
            stopped = true;
            break;
        }
    }
    if (stopped)
        pipeline.abortAll();
    pipeline.join();
    if (stopped)
        return encrypted ? ErrorInfo(ErrorCode::CannotMake, CategorySystem)
                         : ErrorInfo(ErrorCode::NteBadUid, CategorySystem);
    // The package could not be read to its end: a failure of the file, not
    // of its content.
    if (pipeline.failed() && pipeline.error().code() != ErrorCode::BadFormat)
        return pipeline.error();
    if (!outerDigested || (encrypted && !innerDigested && !pipeline.failed()))
        return ErrorInfo(ErrorCode::NteBadUid, CategorySystem);

    // Every check is made, and only then is the outcome told: one answer for
    // all of them, so that neither the text nor the time tells which failed.
    bool verified = !pipeline.failed() && ring.drained(index) && outerDigest == outerHeader.digest;
    if (encrypted)
        verified = verified && padded && innerDigested && innerDigest == reader.header().digest;
    if (structure.ok())
        structure = reader.finish();
    verified = verified && structure.ok();
    if (signatureEntry) {
        Sha256Digest content {};
        const bool digested = tree.finish(content);
        verified = verified && digested && signature && content == signature->statement.contentDigest;
    }
    if (!verified)
        return damaged(notAPackage());
    if (signature)
        m_signatureOutcome = PxaUtils::signatureOutcome(*signature, true, static_cast<int64_t>(std::time(nullptr)));
    if (m_requireContactSignature && m_signatureOutcome.state != SignatureState::SignedByContact)
        return signatureRequired();
    // A file that failed during the pass is told now, with the file it was.
    if (!sink.held().ok()) {
        if (m_userParameter)
            m_userParameter->currentName = &sink.heldName();
        (void)report(ExtractingFile, sink.heldSize(), sink.heldWritten());
        if (m_userParameter)
            m_userParameter->currentName = nullptr;
        return sink.held();
    }
    // Verified: the first run's key serves writeContent's second.
    if (run && !writing)
        run->key = std::move(key);
    return ErrorInfo(0, CategorySuccess);
}

} // namespace PxaUtils
