#pragma once

// The stand-in's plant at a fixed time, answering a dashboard panel's queries
// with the frames the client parses from the stand-in's reply.

#include "app/data/models/dashboard.h"
#include "app/data/models/data_frame.h"
#include "sim/plant/plant.h"

#include <boost/json/array.hpp>

#include <vector>

namespace vo::test {

struct DemoPlant {
    sim::Plant plant{1};       // the stand-in's default seed
    qint64 at = 0;             // the end of the window the queries cover
    qint64 spanMs = 3'600'000; // the window's length: an hour unless a test asks for more

    std::vector<DataFrame> answer(const sim::Site &site, boost::json::array queries) const;
    std::vector<DataFrame> panelFrames(const sim::Site &site, const Dashboard &dashboard,
                                       const Panel &panel) const;
};

} // namespace vo::test
