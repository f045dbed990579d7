#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>

namespace vantrope::fuzz {

// Hands out the fuzzer's bytes front to back; once they run out, every read yields zeros or an
// empty text, so any input is a complete recipe.
class FuzzInput
{
public:
    FuzzInput(const std::uint8_t* data, std::size_t size) : data_(data), size_(size) {}

    bool empty() const { return used_ == size_; }

    std::uint8_t byte() { return empty() ? 0 : data_[used_++]; }

    // A number from 0 to max (at most 65535), taken from two bytes.
    std::size_t upTo(std::size_t max)
    {
        const std::size_t raw = static_cast<std::size_t>(byte()) << 8 | byte();
        return raw % (max + 1);
    }

    std::string bytes(std::size_t count)
    {
        count = std::min(count, size_ - used_);
        std::string out(reinterpret_cast<const char*>(data_ + used_), count);
        used_ += count;
        return out;
    }

    // A text of up to max bytes whose length comes first.
    std::string text(std::size_t max) { return bytes(upTo(max)); }

    std::string rest() { return bytes(size_ - used_); }

private:
    const std::uint8_t* data_;
    std::size_t size_;
    std::size_t used_ = 0;
};

} // namespace vantrope::fuzz
