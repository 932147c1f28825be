#pragma once

#include <cstddef>
#include <set>
#include <string>

namespace PxaUtils {

// The full native source paths of the files chosen for a new package, without
// duplicates, ordered by UTF-16 code unit (a proper prefix before its
// extensions). Comparison is exact: no case folding, no normalisation. This
// is the order in which files are packed.
class FileSet {
public:
    using Paths = std::set<std::u16string>;
    using const_iterator = Paths::const_iterator;
    using iterator = const_iterator;

    // True when the path was added; a path already present changes nothing.
    bool insert(const std::u16string& path);
    // Number of paths removed (0 or 1).
    size_t erase(const std::u16string& path);
    // Removes the run [first, last); returns the position after it.
    const_iterator erase(const_iterator first, const_iterator last);
    void clear() { m_paths.clear(); }

    // Replaces the content by a copy of `other` (nothing happens for itself).
    void assign(const FileSet& other);

    [[nodiscard]] size_t count() const { return m_paths.size(); }
    [[nodiscard]] size_t size() const { return m_paths.size(); }
    [[nodiscard]] bool empty() const { return m_paths.empty(); }
    [[nodiscard]] bool contains(const std::u16string& path) const { return m_paths.count(path) != 0; }

    [[nodiscard]] const_iterator begin() const { return m_paths.begin(); }
    [[nodiscard]] const_iterator end() const { return m_paths.end(); }
    [[nodiscard]] const_iterator find(const std::u16string& path) const { return m_paths.find(path); }
    // First path not ordered before `path` (the start of a run sharing a prefix).
    [[nodiscard]] const_iterator lowerBound(const std::u16string& path) const { return m_paths.lower_bound(path); }

    bool operator==(const FileSet& other) const = default;

private:
    Paths m_paths;
};

} // namespace PxaUtils
