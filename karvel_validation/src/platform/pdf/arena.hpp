// A bump allocator for parsed values: many small, trivially destructible allocations that
// all live exactly as long as their document.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <span>
#include <string_view>
#include <type_traits>
#include <vector>

namespace karvel::pdf::internal {

// Owns its blocks through unique_ptr, so it moves but does not copy; a move keeps returned
// pointers valid because the blocks stay where they are. Nothing is destroyed one by one, which is
// why create and allocate_array demand trivially destructible types.
class Arena {
public:
    Arena() = default;
    Arena(const Arena&) = delete;
    Arena& operator=(const Arena&) = delete;
    Arena(Arena&&) noexcept = default;
    Arena& operator=(Arena&&) noexcept = default;

    // Rounds the cursor up to align, which must be a power of two for the mask to work, and bumps
    // it when the request fits the current block; a fresh arena has a null cursor and always takes
    // the slow path.
    void* allocate(std::size_t size, std::size_t align) {
        const auto cursor = reinterpret_cast<std::uintptr_t>(cursor_);
        const std::uintptr_t aligned = (cursor + (align - 1)) & ~std::uintptr_t(align - 1);
        if (cursor_ != nullptr && aligned + size <= reinterpret_cast<std::uintptr_t>(end_)) {
            cursor_ = reinterpret_cast<std::byte*>(aligned + size);
            return reinterpret_cast<void*>(aligned);
        }
        return allocate_slow(size, align);
    }

    // Uninitialised room for `count` values of a trivially copyable type.
    template <class T>
    T* allocate_array(std::size_t count) {
        static_assert(std::is_trivially_copyable_v<T> && std::is_trivially_destructible_v<T>);
        if (count == 0) return nullptr;
        return static_cast<T*>(allocate(count * sizeof(T), alignof(T)));
    }

    template <class T>
    std::span<const T> copy(std::span<const T> items) {
        if (items.empty()) return {};
        T* out = allocate_array<T>(items.size());
        std::memcpy(static_cast<void*>(out), items.data(), items.size() * sizeof(T));
        return {out, items.size()};
    }

    char* allocate_bytes(std::size_t size) { return static_cast<char*>(allocate(size, 1)); }

    // Copies into arena memory so the view outlives its source; empty input gives an empty view
    // with nothing allocated.
    std::string_view copy(std::string_view bytes) {
        if (bytes.empty()) return {};
        char* out = allocate_bytes(bytes.size());
        std::memcpy(out, bytes.data(), bytes.size());
        return {out, bytes.size()};
    }

    template <class T, class... Args>
    T* create(Args&&... args) {
        static_assert(std::is_trivially_destructible_v<T>);
        return new (allocate(sizeof(T), alignof(T))) T(static_cast<Args&&>(args)...);
    }

    // Forgets every allocation and keeps only the block in use, for parsers that need their
    // values one at a time.
    void rewind() noexcept {
        // Older blocks and large-request blocks are freed; only the block the cursor is in is kept
        // and reused from its start, and reserved_ drops to its size. If only large blocks exist,
        // all are freed.
        if (blocks_.empty()) return;
        if (block_start_ == nullptr) {
            blocks_.clear();
            cursor_ = end_ = nullptr;
            reserved_ = 0;
            return;
        }
        for (auto& block : blocks_) {
            if (block.get() == block_start_) {
                std::unique_ptr<std::byte[]> kept = std::move(block);
                blocks_.clear();
                blocks_.push_back(std::move(kept));
                break;
            }
        }
        reserved_ = static_cast<std::size_t>(end_ - block_start_);
        cursor_ = block_start_;
    }

    // Bytes reserved from the system so far.
    std::size_t reserved_bytes() const noexcept { return reserved_; }

private:
    void* allocate_slow(std::size_t size, std::size_t align) {
        // Large requests get a block of their own so the current block keeps its room.
        if (size > LARGE_REQUEST) {
            // Over-allocating by align leaves room to round the start up to the alignment.
            blocks_.emplace_back(new std::byte[size + align]);
            reserved_ += size + align;
            const auto base = reinterpret_cast<std::uintptr_t>(blocks_.back().get());
            const std::uintptr_t aligned = (base + (align - 1)) & ~std::uintptr_t(align - 1);
            return reinterpret_cast<void*>(aligned);
        }
        // The block grows past size + align so the allocate call below is sure to fit; the default
        // size doubles, 4096, 8192 and on, up to 256 KiB.
        std::size_t block = next_block_;
        while (block < size + align) block *= 2;
        if (next_block_ < MAX_BLOCK) next_block_ *= 2;
        blocks_.emplace_back(new std::byte[block]);
        reserved_ += block;
        cursor_ = blocks_.back().get();
        block_start_ = cursor_;
        end_ = cursor_ + block;
        return allocate(size, align);
    }

    static constexpr std::size_t FIRST_BLOCK = 4096;
    static constexpr std::size_t MAX_BLOCK = std::size_t{256} << 10;
    static constexpr std::size_t LARGE_REQUEST = 16384;

    std::vector<std::unique_ptr<std::byte[]>> blocks_;
    std::byte* block_start_ = nullptr;
    std::byte* cursor_ = nullptr;
    std::byte* end_ = nullptr;
    std::size_t next_block_ = FIRST_BLOCK;
    std::size_t reserved_ = 0;
};

}  // namespace karvel::pdf::internal
