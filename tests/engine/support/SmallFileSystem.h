#pragma once

// A tmpfs mounted for one test (as root only), with the given mount options
// ("size=1m", "nr_inodes=40"): a full disk or an inode-full file system that
// the test controls; or another memory file system (ramfs: no user
// attributes). Unmounted when the object goes.

#include <filesystem>
#include <string>
#include <sys/mount.h>
#include <unistd.h>

class SmallFileSystem {
public:
    SmallFileSystem(const std::filesystem::path& where, const std::string& options, const char* type = "tmpfs")
        : m_path(where)
    {
        std::filesystem::create_directories(where);
        m_mounted = ::geteuid() == 0 && ::mount(type, where.c_str(), type, 0, options.c_str()) == 0;
    }
    ~SmallFileSystem()
    {
        if (m_mounted)
            ::umount2(m_path.c_str(), MNT_DETACH);
    }
    SmallFileSystem(const SmallFileSystem&) = delete;
    SmallFileSystem& operator=(const SmallFileSystem&) = delete;
    bool mounted() const { return m_mounted; }

private:
    std::filesystem::path m_path;
    bool m_mounted = false;
};
