#pragma once

// Text from outside (a server's titles and names) drawn as the characters it
// holds: the controls that override, embed or isolate a direction are taken
// out, so that "\u202Egnp.exe" reads as it is written and not as "exe.png".
// The marks (LRM, RLM, ALM), which cannot turn a run around, stay.

#include <QString>

#include <optional>

namespace vo {

bool hasDirectionControls(const QString &text);
QString withInertDirections(const QString &text);
std::optional<QString> withInertDirections(const std::optional<QString> &text);

} // namespace vo
