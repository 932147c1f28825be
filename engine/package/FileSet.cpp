#include "package/FileSet.h"

namespace PxaUtils {

bool FileSet::insert(const std::u16string& path)
{
    return m_paths.insert(path).second;
}

size_t FileSet::erase(const std::u16string& path)
{
    return m_paths.erase(path);
}

FileSet::const_iterator FileSet::erase(const_iterator first, const_iterator last)
{
    return m_paths.erase(first, last);
}

void FileSet::assign(const FileSet& other)
{
    if (&other == this)
        return;
    m_paths.clear();
    m_paths = other.m_paths;
}

} // namespace PxaUtils
