#pragma once

namespace vo {

// How fresh the data on screen is, as the freshness indicator shows it.
enum class ConnectionStatus { live, loading, delayed, stale, offline };

} // namespace vo
