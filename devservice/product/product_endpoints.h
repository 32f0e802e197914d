#pragma once
/// The product web site: the home page ("/") and the legal pages "/duty/eula" and "/duty/right", plain HTML.

namespace devservice {

class Service;

void installProductEndpoints(Service& service);

} // namespace devservice
