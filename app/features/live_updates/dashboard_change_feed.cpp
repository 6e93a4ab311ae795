#include "app/features/live_updates/dashboard_change_feed.h"

#include "moc_dashboard_change_feed.cpp"
