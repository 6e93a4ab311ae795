#pragma once

// The provider container: include this one header.

#include "lib/reactive/async_value.h"
#include "lib/reactive/container.h"
#include "lib/reactive/errors.h"
#include "lib/reactive/notifier.h"
#include "lib/reactive/providers.h"
#include "lib/reactive/widget_subscription.h"
