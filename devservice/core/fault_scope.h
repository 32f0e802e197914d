#pragma once
/// The fault that applies to the request being answered on this thread, for helpers deep in an endpoint.

#include "devservice/core/faults.h"

namespace devservice {

const Fault* currentFault();

/// Makes `fault` current on this thread while it lives.
class FaultScope {
public:
    explicit FaultScope(const Fault* fault);
    ~FaultScope();
    FaultScope(const FaultScope&) = delete;
    FaultScope& operator=(const FaultScope&) = delete;

private:
    const Fault* previous_;
};

} // namespace devservice
