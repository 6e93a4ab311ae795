#include "app/data/models/document_blocks.h"

#include "lib/json/exact_parse.h"

#include <boost/json.hpp>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <utility>
#include <vector>

using vo::frame_reading::DocumentBlocks;

// Values are laid out in blocks drawn from the upstream storage: each at its
// alignment, none overlapping another, the upstream drawn on by at most a
// quarter and a block more than the values hold, and all given back at once.
TEST(DocumentBlocks, LaysValuesOutInBlocksDrawnFromTheAllowance)
{
    const auto allowance = json::ParseAllowance::make(64 * 1024 * 1024);
    {
        const boost::json::storage_ptr blocks =
            boost::json::make_shared_resource<DocumentBlocks>(allowance->storage());
        struct Taken {
            unsigned char *at;
            std::size_t size;
        };
        std::vector<Taken> taken;
        std::size_t held = 0;
        const std::pair<std::size_t, std::size_t> asks[] = {{24, 8},  {1, 1},       {0, 1},
                                                            {40, 16}, {3 << 20, 8}, {7, 4}};
        for (int round = 0; round < 3000; ++round)
            for (const auto &[size, alignment] : asks) {
                if (size > 4096 && round % 1000 != 0)
                    continue; // a few values larger than any block
                auto *p = static_cast<unsigned char *>(blocks->allocate(size, alignment));
                ASSERT_NE(p, nullptr);
                EXPECT_EQ(reinterpret_cast<std::uintptr_t>(p) % alignment, 0u) << size << " at " << alignment;
                std::memset(p, static_cast<int>(taken.size() % 251), size);
                taken.push_back({p, size});
                held += size;
            }
        for (std::size_t i = 0; i < taken.size(); ++i)
            for (std::size_t k = 0; k < taken[i].size; ++k)
                ASSERT_EQ(taken[i].at[k], static_cast<unsigned char>(i % 251))
                    << "value " << i << " overwritten";
        std::vector<unsigned char *> starts;
        for (const Taken &t : taken)
            starts.push_back(t.at);
        std::sort(starts.begin(), starts.end());
        EXPECT_EQ(std::adjacent_find(starts.begin(), starts.end()), starts.end())
            << "two values at one address";

        EXPECT_GE(allowance->used(), held);
        EXPECT_LE(allowance->used(), held + held / 4 + (std::size_t{1} << 20));
        blocks->deallocate(taken.front().at, taken.front().size, 8); // given back with the rest only
        EXPECT_GE(allowance->used(), held);
    }
    EXPECT_EQ(allowance->used(), 0u);
}
