#pragma once
/// Installs the endpoints of every service folder on a Service's router.

namespace devservice {

class Service;

void installEndpoints(Service& service);

} // namespace devservice
