#pragma once

// The provider container: include this one header.
//
//   inline const auto activeSiteProvider = reactive::Provider<std::optional<Site>>(
//       "activeSiteProvider", [](reactive::Ref &ref) {
//           return pickActiveSite(ref.watch(clientsProvider), ref.watch(currentClientIdProvider));
//       });
//   inline const auto dashboardProvider = reactive::FutureFamily<Dashboard, DashboardKey>(
//       "dashboardProvider", [](reactive::Ref &ref, DashboardKey key) -> QCoro::Task<Dashboard> {
//           co_return co_await ref.read(dashboardRepositoryProvider(key.slug))->fetch(key.uid, ref.cancellation());
//       });
//   // a provider with no default, overridden at start-up or in tests:
//   inline const auto appConfigProvider = reactive::Provider<std::shared_ptr<const AppConfig>>::required(
//       "appConfigProvider", "appConfigProvider must be overridden in bootstrap()");
//
//   reactive::Container container({appConfigProvider.overrideWithValue(config)});
//   // in a widget: the subscription dies with the widget
//   reactive::listen(container, dashboardProvider(key), this,
//                    [this](const reactive::AsyncValue<Dashboard> &v) { show(v); });
//
// Kinds: Provider, FutureProvider (build returns QCoro::Task<T>), StreamProvider
// (build gets an Emitter<T>), NotifierProvider<N> / AsyncNotifierProvider<N>
// (N derives Notifier<T> / AsyncNotifier<T>), and a Family of each keyed by a
// value argument. Values are compared with == to decide whether dependents
// rebuild; dependents rebuild lazily on read, listened ones in one pass at the
// end of the event-loop turn; unwatched elements are disposed at the end of
// the turn unless kept alive. Coroutine builds take their argument by value
// and copy what they read before their first co_await.

#include "lib/reactive/async_value.h"
#include "lib/reactive/container.h"
#include "lib/reactive/errors.h"
#include "lib/reactive/notifier.h"
#include "lib/reactive/providers.h"
#include "lib/reactive/widget_subscription.h"
