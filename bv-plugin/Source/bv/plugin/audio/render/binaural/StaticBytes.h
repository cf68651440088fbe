#pragma once

#include <cstddef>
#include <utility>
#include <vector>

namespace bv::plugin::audio::render
{
// Bytes of an array that lives as long as the program: the array is named as a template argument,
// which only an object of static storage can be (a local, a temporary or a vector's buffer cannot),
// so what reads from them in place never outlives them. The embedded impulse-response set makes
// them; whatever comes from elsewhere is handed over as HeldBytes that own a copy.
class StaticBytes
{
public:
    // size bytes from the start of bytes, an array of static storage (the embedded data).
    template <const unsigned char* bytes> static constexpr StaticBytes of(std::size_t size) noexcept
    {
        return StaticBytes(bytes, size);
    }

    constexpr const unsigned char* data() const noexcept { return start; }
    constexpr std::size_t size() const noexcept { return count; }

private:
    constexpr StaticBytes(const unsigned char* bytes, std::size_t size) noexcept : start(bytes), count(size) {}

    const unsigned char* start;
    std::size_t count;
};

// A blob that something keeps reading after it was handed over: read in place when it is
// StaticBytes, otherwise owned (moved in, or copied from a vector the caller keeps). A copy of a held
// blob holds the same bytes.
class HeldBytes
{
public:
    HeldBytes() = default;
    HeldBytes(StaticBytes bytes) noexcept : borrowed(bytes.data()), borrowedSize(bytes.size()) {}
    HeldBytes(std::vector<unsigned char> bytes) noexcept : owned(std::move(bytes)) {}

    const unsigned char* data() const noexcept { return borrowed != nullptr ? borrowed : owned.data(); }
    std::size_t size() const noexcept { return borrowed != nullptr ? borrowedSize : owned.size(); }
    // Whether the bytes are static (and data() stays valid for the program's life, whoever holds them).
    bool isStatic() const noexcept { return borrowed != nullptr; }

private:
    const unsigned char* borrowed = nullptr;
    std::size_t borrowedSize = 0;
    std::vector<unsigned char> owned;
};
} // namespace bv::plugin::audio::render
