#pragma once

#include "platform/service_locator.h"

#include <QCoroTask>

namespace veltra {

// The process-wide registry.
extern platform::ServiceLocator sl;

// Makes every registration: core's services, then each feature's. A registration whose type is
// already present is skipped, so a second call changes nothing, and a test may put its own
// object in place before it.
QCoro::Task<> init();

// Drops every service before the toolkit goes away at process end.
void releaseServices();

// A feature's registrations: its repositories, its state machines and the pages it offers the
// features before it. Each feature defines one at namespace scope in its <feature>_feature.cpp;
// init() runs them all, so core never includes a feature.
class FeatureRegistration {
public:
    using Registrar = void (*)(platform::ServiceLocator &);
    explicit FeatureRegistration(Registrar registrar);
};

}  // namespace veltra
