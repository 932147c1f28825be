#pragma once

#include "core/ErrorInfo.h"
#include "core/FileHandle.h"
#include "core/TemporaryFile.h"
#include "core/TextArena.h"
#include "package/ExtractionFolder.h"

#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace PxaUtils {

// The files of an opening while the package is not yet verified: each is
// written as an unnamed file in the destination folder, so that a damaged
// package, a failure or a kill leaves nothing. Where unnamed files are not
// available, or more files wait than descriptors allow, they go to one hidden
// staging folder ".PXA….tmp" (mode 0700) in the destination, locked while in
// use. No folder is created before reveal(); whatever was not revealed is
// dropped when the object goes.
//
// reveal() is all or nothing: it makes every folder first, checks that each
// target folder takes new names, then links the files one by one. A file that
// replaces an existing one is exchanged with it (renameat2 RENAME_EXCHANGE),
// so the old file waits under a hidden name until every file has its place.
// When a step fails or the work is stopped, the exchanged files are put back
// and every link and folder this reveal made is removed again; the result is
// the failing step's system error and failedPath() names its file or folder.
// Only a kill during the reveal can leave part of the files (complete ones).
class PendingExtraction {
public:
    PendingExtraction() = default;
    ~PendingExtraction();
    PendingExtraction(const PendingExtraction&) = delete;
    PendingExtraction& operator=(const PendingExtraction&) = delete;

    // Opens the destination folder, which must exist (ErrorCode::Directory
    // otherwise),
    // and raises the soft limit of open descriptors to the hard one.
    [[nodiscard]] ErrorInfo open(const std::u16string& destination);

    // A new file for a stored name; ErrorCode::InvalidData for a name that
    // would lead outside the destination.
    [[nodiscard]] ErrorInfo begin(const std::u16string& storedName);
    [[nodiscard]] ErrorInfo write(const uint8_t* data, size_t size);
    [[nodiscard]] ErrorInfo end();

    // The files begun so far, in package order: the stored name each was
    // begun with and the bytes it was given.
    [[nodiscard]] size_t fileCount() const { return m_files.size(); }
    [[nodiscard]] std::u16string storedNameOf(size_t file) const;
    [[nodiscard]] uint64_t sizeOf(size_t file) const { return m_files[file].size; }

    // After verification: checks that every file can take its place (no
    // file where a folder is needed, no folder where a file goes, no link on
    // the way) and gives the full paths of the existing files that would be
    // replaced, each once, in package order.
    [[nodiscard]] ErrorInfo plan(std::vector<std::u16string>& existing);
    // Creates the folders and gives every file its name, the later of two
    // files of one name winning. With `keepBoth`, a file whose target exists
    // gets " (2)" before its suffix instead, " (3)" when that is taken too, ...
    // `stopped` is asked before each file; when it answers true everything
    // is undone and the result is ErrorInfo::system(ErrorCode::Cancelled).
    [[nodiscard]] ErrorInfo reveal(bool keepBoth, const std::function<bool()>& stopped = {});

    // After a failed begin(), write(), plan() or reveal(): the full path of
    // the file or folder the failure is about ('/'-separated; the
    // destination itself when a waiting file cannot be made), or empty.
    [[nodiscard]] const std::u16string& failedPath() const { return m_failedPath; }

    // Test seam: the number of files that may wait as unnamed files before
    // the staging folder takes the rest.
    void setDescriptorBudget(size_t budget) { m_budget = budget; }

private:
    static constexpr uint32_t NoName = UINT32_MAX;
    // One waiting file. An opening may hold a great many, so the record is
    // small and holds no string of its own: its relative native path
    // ("a/b/c") lies in m_names.
    struct Pending {
        TemporaryFile file;
        std::string_view path;
        uint64_t size = 0;         // bytes given so far
        uint32_t newName = NoName; // the name KeepBoth gave it, in m_newNames
        bool endsInHole = false;   // the last block given was skipped as a hole
        bool targetExists = false; // set by plan
        bool superseded = false;   // a later file of the package has the same path (set by plan)
    };

    [[nodiscard]] std::string_view pathOf(size_t file) const;
    [[nodiscard]] std::string_view folderOf(size_t file) const;
    // The name the file takes in its folder, and the relative path that gives.
    [[nodiscard]] std::string_view targetNameOf(size_t file) const;
    [[nodiscard]] std::string targetPathOf(size_t file) const;
    // The first file (in package order) whose path is `path`, or SIZE_MAX.
    [[nodiscard]] size_t firstFileAt(std::string_view path) const;

    [[nodiscard]] ErrorInfo openStaging();
    void removeStaging();
    [[nodiscard]] std::u16string displayPath(std::string_view relative) const;
    // Fails with the current errno, naming `relative` (below the destination).
    [[nodiscard]] ErrorInfo failAt(std::string_view relative);
    [[nodiscard]] ErrorInfo failAt(std::string_view relative, const ErrorInfo& error);
    void chooseKeepBothNames();

    ExtractionFolder m_destination;
    std::u16string m_destinationPath;
    std::deque<Pending> m_files;
    TextArena<char> m_names;
    // The stored names that the native path does not give back (such as a
    // literal ':', which maps to the same native name as its stand-in), by
    // file index.
    std::vector<std::pair<uint32_t, std::u16string_view>> m_storedNames;
    TextArena<char16_t> m_storedNameText;
    std::vector<std::string> m_newNames;
    // Set by plan: the files' indices ordered by path, then by index.
    std::vector<uint32_t> m_byPath;
    bool m_planned = false;
    std::u16string m_failedPath;
    NativeHandle m_staging = InvalidHandle;
    std::string m_stagingName;
    size_t m_unnamedHeld = 0;
    size_t m_budget = 0;
    bool m_unnamedAvailable = true;
};

} // namespace PxaUtils
