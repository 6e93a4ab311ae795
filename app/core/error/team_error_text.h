#pragma once

// The sentence shown for a failed write of a site's team or on-call setup,
// by what kind of failure it was. The team pages, the on-call board and the
// administrators' people list all word their failures through it.

#include "app/core/error/app_exception.h"

#include <QString>

#include <exception>

namespace vo {

QString teamErrorText(const std::exception_ptr &error);
QString teamErrorText(const AppException &error);

} // namespace vo
