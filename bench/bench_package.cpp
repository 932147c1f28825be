// Times the stages of creating and opening one package through the engine's
// progress reports: for each run of reports of one kind (writing the files,
// hashing, encrypting, ...) the wall time from its first to its last report.
//   bench_package create SOURCE PACKAGE      (SOURCE: a file or a folder)
//   bench_package open PACKAGE FOLDER
// The identity "Bench Owner" of the current data home (XDG_DATA_HOME) is
// used, and made when missing.

#include "contacts/ContactRecord.h"
#include "core/Progress.h"
#include "core/Utf.h"
#include "certstore/CertItem.h"
#include "certstore/CertStore.h"
#include "identity/IdentityCertificate.h"
#include "package/FileSet.h"
#include "package/FolderWalk.h"
#include "package/PackageEngine.h"

#include <chrono>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

using namespace PxaUtils;
using Clock = std::chrono::steady_clock;

namespace {

struct Stage {
    uint32_t operation;
    Clock::time_point first;
    Clock::time_point last;
    uint64_t reports;
};
std::vector<Stage> g_stages;
Clock::time_point g_start;

bool record(uint32_t operation, uint64_t, uint64_t, UserParameter*)
{
    const auto now = Clock::now();
    if (g_stages.empty() || g_stages.back().operation != operation)
        g_stages.push_back({operation, now, now, 0});
    g_stages.back().last = now;
    ++g_stages.back().reports;
    return true;
}

const char* label(uint32_t operation)
{
    static const char* const names[] = {"Encrypting", "Decrypting", "Hashing", "WritingFile", "ExtractingFile", "EngineError"};
    return operation < 6 ? names[operation] : "?";
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 4 || (std::strcmp(argv[1], "create") != 0 && std::strcmp(argv[1], "open") != 0)) {
        std::fprintf(stderr, "usage: %s create SOURCE PACKAGE | open PACKAGE FOLDER\n", argv[0]);
        return 2;
    }
    const std::u16string name = u"Bench Owner";
    CertItem item(CertStore::findByCommonName(name), name);
    if (!item.certificate()) {
        item = CertStore::createIdentity(name).valueOr(CertItem());
        if (!item.certificate() || !item.addToStore().ok()) {
            std::fprintf(stderr, "no identity\n");
            return 1;
        }
    }
    const ContactRecord owner(name, u"", u"", u"", u"", u"", item);
    PackageEngine engine(owner);
    engine.setPathMode(PathModeDropFirst);
    engine.setCallback(&record);
    UserParameter parameter;
    engine.setUserParameter(&parameter);

    g_start = Clock::now();
    ErrorInfo result;
    if (std::strcmp(argv[1], "create") == 0) {
        FileSet files;
        FolderWalk walk([&](const std::u16string& path) { return files.insert(path), true; },
                        [](const WalkReport& report) {
                            std::fprintf(stderr, "not packed: %s\n", report.path.c_str());
                            return true;
                        });
        walk.walk(argv[2]);
        engine.setFiles(files);
        engine.setPackagePath(fromUtf8(argv[3]));
        engine.setRecipients({&owner});
        result = engine.createPackage();
    } else {
        engine.setPackagePath(fromUtf8(argv[2]));
        engine.setDestinationFolder(fromUtf8(argv[3]));
        result = engine.openPackage();
    }
    const auto end = Clock::now();
    const auto ms = [](Clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); };
    Clock::time_point previous = g_start;
    for (const Stage& s : g_stages) {
        std::printf("%-15s %9.1f ms  (%llu reports, %.1f ms before its first)\n", label(s.operation), ms(s.last - s.first),
            static_cast<unsigned long long>(s.reports), ms(s.first - previous));
        previous = s.last;
    }
    std::printf("total           %9.1f ms  result (%u, %u)\n", ms(end - g_start), result.code(), result.category());
    return result.ok() ? 0 : 1;
}
