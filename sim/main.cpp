// vorantis-sim: the local backend stand-in.

#include "sim/sim_app.h"

#include <QCoreApplication>

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("vorantis-sim"));
    return sim::runSim(app);
}
