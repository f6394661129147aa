#pragma once

#include "platform/service_locator.h"

#include <QCoroTask>

namespace veltra {

// The process-wide registry.
extern platform::ServiceLocator sl;

// Makes every registration; a registration whose type is already present is skipped, so a
// second call changes nothing.
QCoro::Task<> init();

// Drops every service before the toolkit goes away at process end.
void releaseServices();

}  // namespace veltra
