#pragma once

#include "core/ErrorInfo.h"
#include "package/ContainerHeader.h"
#include "package/EntryHeader.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace PxaUtils {

// Reads a container as a stream of bytes arriving in pieces of any size, from
// its first byte: the header, then each entry's header, name and data, which
// go to a sink as they pass. Nothing is sized by a length from the stream
// beyond the bounded name field; data are never held. Bytes after the last
// counted entry are ignored (a digest covers them).
class ContainerStreamReader {
public:
    class Sink {
    public:
        virtual ~Sink() = default;
        [[nodiscard]] virtual ErrorInfo beginEntry(const EntryHeader& header, const std::u16string& name) = 0;
        [[nodiscard]] virtual ErrorInfo entryData(const uint8_t* data, size_t size) = 0;
        [[nodiscard]] virtual ErrorInfo endEntry() = 0;
    };

    explicit ContainerStreamReader(Sink& sink);

    // The next bytes of the stream. ErrorInfo::damaged() for a wrong magic, an
    // entry count of 0 or an overlong name field; a sink's failure as the sink
    // gave it.
    [[nodiscard]] ErrorInfo feed(const uint8_t* data, size_t size);
    // The stream has ended: ErrorInfo::damaged() when it ended inside the
    // header or an entry.
    [[nodiscard]] ErrorInfo finish();

    // The header, once its 32 bytes have passed.
    [[nodiscard]] const ContainerHeader& header() const { return m_header; }

private:
    enum class State { Header, EntryHeader, Name, Data, Done };

    // Collects bytes into m_field until `need` are there; true when complete.
    bool collect(const uint8_t*& data, size_t& size, size_t need);
    [[nodiscard]] ErrorInfo startData();

    Sink& m_sink;
    State m_state = State::Header;
    ContainerHeader m_header;
    EntryHeader m_entry;
    std::vector<uint8_t> m_field;
    uint64_t m_remaining = 0;
    uint32_t m_entriesLeft = 0;
};

} // namespace PxaUtils
