// Writes or reads a container, the way package creation and opening drive it,
// and prints the elapsed time and the peak resident memory of the process.
//
//   bench_container write CONTAINER FILE...   pack the files (stored names by path mode 2)
//   bench_container read CONTAINER FOLDER     validate, list, copy every entry into FOLDER
//
// bench/container.sh runs it beside cp and md5sum over the same data.
#include "core/FileHandle.h"
#include "core/Utf.h"
#include "package/FileSet.h"
#include "package/PackageContainer.h"
#include "support/ContainerWriter.h"
#include "package/StoredName.h"

#include <chrono>
#include <cstdio>
#include <cstring>
#include <string>
#include <sys/resource.h>

using namespace PxaUtils;

namespace {

// Counts reports the way a worker would see them, without slowing the copy.
uint64_t g_reports = 0;
bool countReport(uint32_t, uint64_t, uint64_t, UserParameter*)
{
    ++g_reports;
    return true;
}

// Prints the step and the error's two numbers to stderr and returns 1, so a caller can report and
// leave in one statement. That 1 becomes the exit status of the process, distinct from the 2 that
// main returns for a bad command line.
int fail(const char* what, const ErrorInfo& e)
{
    std::fprintf(stderr, "bench_container: %s failed: code %u category %u\n", what, e.code(), e.category());
    return 1;
}

int writeContainer(const char* path, int count, char** files)
{
    FileSet set;
    for (int i = 0; i < count; ++i)
        set.insert(fromUtf8(files[i]));

    UserParameter parameter;
    FileHandle out;
    if (!out.open(fromUtf8(path), FileDisposition::CreateAlways, FileAccess::ReadWrite, FileShare::ReadWrite))
        return fail("create", ErrorInfo(0, CategorySystem));
    PxaTest::ContainerWriter container;
    container.setCallback(&countReport, &parameter);
    ErrorInfo result = container.attach(out.release(), PlainContainer);
    for (const std::u16string& file : set) {
        if (!result.ok())
            break;
        FileHandle source;
        if (!source.open(file, FileDisposition::OpenExisting, FileAccess::Read, FileShare::ReadWrite))
            return fail("open source", ErrorInfo(0, CategorySystem));
        PxaTest::SourceEntry entry(storedName(file, PathModeDropFirst), source.handle(), DataEntry);
        entry.setCallback(&countReport);
        entry.setUserParameter(&parameter);
        result = container.addEntry(entry);
    }
    const ErrorInfo closed = container.close();
    if (!result.ok())
        return fail("addEntry", result);
    if (!closed.ok())
        return fail("close", closed);
    return 0;
}

int readContainer(const char* path, const char* folder)
{
    UserParameter parameter;
    FileHandle in;
    if (!in.open(fromUtf8(path), FileDisposition::OpenExisting, FileAccess::ReadWrite, FileShare::ReadWrite))
        return fail("open", ErrorInfo(0, CategorySystem));
    PackageContainer container;
    container.setCallback(&countReport, &parameter);
    ErrorInfo result = container.openForReading(in.release());
    if (!result.ok())
        return fail("openForReading", result);
    ContainerEntries entries;
    result = container.listEntries(entries);
    if (!result.ok())
        return fail("listEntries", result);
    // Has to come after listEntries has filled the list and before the copying starts, or the
    // copies would go uncounted.
    setEntriesCallback(entries, &countReport, &parameter);
    size_t index = 0;
    for (const ContainerEntry& entry : entries) {
        // Targets are numbered by position in the listing and the stored names are not used, so
        // entries with equal names cannot overwrite each other. The first is entry-0, and an empty
        // entry uses up a number as well.
        const std::string target = std::string(folder) + "/entry-" + std::to_string(index++);
        FileHandle out;
        if (!out.open(fromUtf8(target), FileDisposition::CreateAlways, FileAccess::ReadWrite, FileShare::ReadWrite))
            return fail("create target", ErrorInfo(0, CategorySystem));
        // The target has already been created by now, so an empty entry still leaves an empty file
        // behind; only the copy is skipped.
        if (entry.dataSize() == 0)
            continue;
        result = entry.copyDataTo(out.handle());
        if (!result.ok())
            return fail("copyDataTo", result);
    }
    (void)container.close();
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc < 4 || (std::strcmp(argv[1], "write") != 0 && std::strcmp(argv[1], "read") != 0)) {
        std::fprintf(stderr, "usage: %s write CONTAINER FILE... | read CONTAINER FOLDER\n", argv[0]);
        return 2;
    }
    const auto start = std::chrono::steady_clock::now();
    // With `write box a b`, argc is 5, so two files are passed starting at argv[3]. The check for
    // at least four arguments ensures one file here, or the folder for a read.
    const int status = std::strcmp(argv[1], "write") == 0 ? writeContainer(argv[2], argc - 3, argv + 3)
                                                          : readContainer(argv[2], argv[3]);
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    struct rusage usage {};
    ::getrusage(RUSAGE_SELF, &usage);
    // Printed for failed runs as well, so the exit status has to be checked before the figures are
    // used. On Linux ru_maxrss is in KiB, and it is the peak of the whole process, start-up
    // included.
    std::printf("%s seconds=%.3f peak_rss_kib=%ld reports=%llu\n", argv[1], seconds, usage.ru_maxrss,
                static_cast<unsigned long long>(g_reports));
    return status;
}
