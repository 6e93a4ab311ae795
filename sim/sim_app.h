#pragma once

class QCoreApplication;

namespace sim {

// Parses the command line (--listen HOST:PORT, --seed N, --fault RULE…), starts the server,
// prints its base URL as the first line of standard output and runs the loop.
int runSim(QCoreApplication &app);

} // namespace sim
