#pragma once

// Many short texts kept side by side in a few large blocks, for records that
// an operation keeps per file (an opening or a creation may handle a great
// many files): one allocation per block instead of one per text, no copy of
// all texts when more room is needed, and each text's view stays valid until
// clear().

#include <algorithm>
#include <cstddef>
#include <memory>
#include <string_view>
#include <vector>

namespace PxaUtils {

template <class Char>
class TextArena {
public:
    using View = std::basic_string_view<Char>;

    // A copy of `text` inside the arena.
    View add(View text)
    {
        if (text.empty())
            return View();
        if (m_blocks.empty() || m_free < text.size()) {
            // A text longer than a block gets a block of its own size.
            const size_t size = std::max(BlockChars, text.size());
            m_blocks.push_back(std::make_unique_for_overwrite<Char[]>(size));
            m_next = m_blocks.back().get();
            m_free = size;
        }
        Char* at = m_next;
        std::copy(text.begin(), text.end(), at);
        m_next += text.size();
        m_free -= text.size();
        return View(at, text.size());
    }

    void clear()
    {
        m_blocks.clear();
        m_next = nullptr;
        m_free = 0;
    }

private:
    static constexpr size_t BlockChars = 64 * 1024;

    std::vector<std::unique_ptr<Char[]>> m_blocks;
    Char* m_next = nullptr;
    size_t m_free = 0;
};

} // namespace PxaUtils
