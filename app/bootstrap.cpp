#include "app/bootstrap.h"

#include "app/core/config/backend_override.h"
#include "app/design_system/tokens/font_files.h"

#include <QLabel>
#include <QMainWindow>
#include <QMessageBox>
#include <QVBoxLayout>

#include <cstdio>

namespace vo {

int bootstrap(platform::HostContext &context)
{
    loadBundledFonts();
    const BackendOverride backend = parseBackendOverride(context.arguments);
    if (!backend.error.isEmpty()) {
        std::fprintf(stderr, "vorantis: %s\n", qPrintable(backend.error));
        return 64;
    }

    auto *central = new QWidget;
    central->setObjectName(QStringLiteral("vorantis-shell"));
    auto *layout = new QVBoxLayout(central);
    auto *label = new QLabel(QStringLiteral("Vorantis"), central);
    label->setTextFormat(Qt::PlainText);
    label->setAlignment(Qt::AlignCenter);
    layout->addWidget(label);
    context.window->setCentralWidget(central);
    return 0;
}

} // namespace vo
