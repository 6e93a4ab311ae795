#pragma once

// The storage of a document that is read once and never changed.

#include <boost/json/memory_resource.hpp>
#include <boost/json/storage_ptr.hpp>

#include <cstddef>
#include <vector>

namespace vo::frame_reading {

// Values laid out one after another in blocks drawn from `upstream`, given
// back all at once when the document goes. The blocks double from 4 KB up to
// 1 MB, and a value of more than a quarter block has one of its own: a small
// document takes little, and a large one draws from `upstream` at most a
// quarter more than it holds, and one block.
class DocumentBlocks final : public boost::json::memory_resource {
public:
    explicit DocumentBlocks(boost::json::storage_ptr upstream);
    ~DocumentBlocks() override;
    DocumentBlocks(const DocumentBlocks &) = delete;
    DocumentBlocks &operator=(const DocumentBlocks &) = delete;

private:
    struct Block {
        void *data;
        std::size_t size;
    };

    void *do_allocate(std::size_t bytes, std::size_t alignment) override;
    void *draw(std::size_t size); // a block from upstream, kept to be given back
    void do_deallocate(void *, std::size_t, std::size_t) override {}
    bool do_is_equal(const boost::json::memory_resource &other) const noexcept override
    {
        return this == &other;
    }

    boost::json::storage_ptr m_upstream;
    std::vector<Block> m_blocks;
    void *m_free = nullptr; // the unused rest of the last block
    std::size_t m_left = 0;
    std::size_t m_next = 4096;
};

} // namespace vo::frame_reading
