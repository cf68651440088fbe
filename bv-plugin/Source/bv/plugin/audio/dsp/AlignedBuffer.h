#pragma once

#include <algorithm>
#include <cstddef>
#include <new>

namespace bv::plugin::audio::dsp
{
// A fixed-size, zero-initialised array of trivially copyable elements in memory aligned for the FFT
// library's vector instructions. Allocation happens only in allocate (on the preparing thread).
template <typename T> class AlignedBuffer
{
public:
    AlignedBuffer() = default;
    explicit AlignedBuffer(std::size_t count) { allocate(count); }
    ~AlignedBuffer() { release(); }

    AlignedBuffer(const AlignedBuffer&) = delete;
    AlignedBuffer& operator=(const AlignedBuffer&) = delete;
    AlignedBuffer(AlignedBuffer&& other) noexcept { swap(other); }
    AlignedBuffer& operator=(AlignedBuffer&& other) noexcept
    {
        if (this != &other)
        {
            release();
            swap(other);
        }
        return *this;
    }

    // Replaces the contents by count zero elements.
    void allocate(std::size_t count)
    {
        release();
        if (count == 0)
            return;
        data_ = static_cast<T*>(::operator new[](count * sizeof(T), std::align_val_t{alignment}));
        size_ = count;
        std::fill(data_, data_ + size_, T{});
    }

    void release() noexcept
    {
        if (data_ != nullptr)
            ::operator delete[](data_, std::align_val_t{alignment});
        data_ = nullptr;
        size_ = 0;
    }

    T* data() noexcept { return data_; }
    const T* data() const noexcept { return data_; }
    std::size_t size() const noexcept { return size_; }
    T& operator[](std::size_t index) noexcept { return data_[index]; }
    const T& operator[](std::size_t index) const noexcept { return data_[index]; }

    // Wide enough for every vector extension the FFT library may use (AVX-512 included), so that any
    // element offset that is a multiple of elementsPerAlignment keeps the planned alignment.
    static constexpr std::size_t alignment = 64;
    static constexpr std::size_t elementsPerAlignment = alignment / sizeof(T) > 0 ? alignment / sizeof(T) : 1;

private:
    void swap(AlignedBuffer& other) noexcept
    {
        std::swap(data_, other.data_);
        std::swap(size_, other.size_);
    }

    T* data_ = nullptr;
    std::size_t size_ = 0;
};
} // namespace bv::plugin::audio::dsp
