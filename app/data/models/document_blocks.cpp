#include "app/data/models/document_blocks.h"

#include <algorithm>
#include <memory>

namespace vo::frame_reading {

namespace {
constexpr std::size_t kLargestBlock = std::size_t{1} << 20;
constexpr std::size_t kBlockAlignment = alignof(std::max_align_t);
} // namespace

DocumentBlocks::DocumentBlocks(boost::json::storage_ptr upstream) : m_upstream(std::move(upstream)) {}

DocumentBlocks::~DocumentBlocks()
{
    for (const Block &b : m_blocks)
        m_upstream->deallocate(b.data, b.size, kBlockAlignment);
}

void *DocumentBlocks::do_allocate(std::size_t bytes, std::size_t alignment)
{
    bytes = std::max<std::size_t>(bytes, 1); // every allocation its own address
    if (void *p = std::align(alignment, bytes, m_free, m_left)) {
        m_free = static_cast<char *>(p) + bytes;
        m_left -= bytes;
        return p;
    }
    // A value of more than a quarter block has a block of its own, and the
    // block being filled stays: what a block leaves unused is at most a quarter.
    const std::size_t size = bytes + alignment;
    if (size > m_next / 4) {
        void *own = draw(size);
        std::size_t space = size;
        return std::align(alignment, bytes, own, space);
    }
    m_free = draw(m_next);
    m_left = m_next;
    m_next = std::min(m_next * 2, kLargestBlock);
    void *p = std::align(alignment, bytes, m_free, m_left);
    m_free = static_cast<char *>(p) + bytes;
    m_left -= bytes;
    return p;
}

void *DocumentBlocks::draw(std::size_t size)
{
    m_blocks.reserve(m_blocks.size() + 1); // so that a block is never drawn and then lost
    void *data = m_upstream->allocate(size, kBlockAlignment);
    m_blocks.push_back({data, size});
    return data;
}

} // namespace vo::frame_reading
