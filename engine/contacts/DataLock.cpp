#include "contacts/DataLock.h"

#include "contacts/DataFolder.h"
#include "core/SystemError.h"
#include "core/Utf.h"

#include <cerrno>
#include <fcntl.h>
#include <map>
#include <memory>
#include <mutex>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace PxaUtils {

// One per data folder for the life of the process: the threads of this
// process queue on the mutex, the processes on the flock of `fd`, which is
// open only while some thread holds the lock.
struct DataLock::Slot {
    std::recursive_mutex mutex;
    int fd = -1;
    int depth = 0;
};

namespace {

std::string withoutTrailingSlash(std::string folder)
{
    while (folder.size() > 1 && folder.back() == '/')
        folder.pop_back();
    return folder;
}

DataLock::Slot* slotFor(const std::string& folder)
{
    static std::mutex mapMutex;
    static std::map<std::string, std::unique_ptr<DataLock::Slot>> slots;
    std::lock_guard lock(mapMutex);
    std::unique_ptr<DataLock::Slot>& slot = slots[folder];
    if (!slot)
        slot = std::make_unique<DataLock::Slot>();
    return slot.get();
}

// Opens the lock file without following a link and only when it is a plain
// file, so a FIFO or device put in its place cannot block or be written.
int openLockFile(const std::string& folder, ErrorInfo& error)
{
    const std::string path = folder + "/.lock";
    int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK, 0600);
    if (fd < 0 && (errno == EROFS || errno == EACCES))
        fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
    if (fd < 0) {
        error = ErrorInfo(lastSystemError(), CategorySystem);
        return -1;
    }
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        error = ErrorInfo(ErrorCode::InvalidData, CategorySystem);
        return -1;
    }
    while (::flock(fd, LOCK_EX) != 0) {
        if (errno != EINTR) {
            error = ErrorInfo(lastSystemError(), CategorySystem);
            ::close(fd);
            return -1;
        }
    }
    return fd;
}

} // namespace

std::u16string folderOfPath(const std::u16string& path)
{
    const size_t slash = path.rfind(u'/');
    if (slash == std::u16string::npos)
        return u".";
    return slash == 0 ? std::u16string(u"/") : path.substr(0, slash);
}

DataLock::DataLock(const std::u16string& folder)
{
    acquire(withoutTrailingSlash(toUtf8(folder)));
}

DataLock::DataLock()
{
    acquire(withoutTrailingSlash(toUtf8(dataFolderPath())));
}

void DataLock::acquire(const std::string& folder)
{
    m_slot = slotFor(folder);
    m_slot->mutex.lock();
    if (m_slot->depth == 0) {
        m_slot->fd = openLockFile(folder, m_error);
        if (m_slot->fd < 0) {
            m_slot->mutex.unlock();
            m_slot = nullptr;
            return;
        }
    }
    ++m_slot->depth;
    m_held = true;
}

DataLock::~DataLock()
{
    if (!m_slot)
        return;
    if (--m_slot->depth == 0) {
        ::close(m_slot->fd);
        m_slot->fd = -1;
    }
    m_slot->mutex.unlock();
}

} // namespace PxaUtils
