#pragma once
/// The player SDK's deployment values: what the app set through the SDK's setters, else the deployment's entries.

#include <QString>

namespace player::deployment {

/// Base URL of the cloud transcoding service (video requests, own-source prefix).
QString transcodingHost();
/// Base URL of the service that takes the SDK's usage statistics.
QString statisticsHost();
/// Base URL of the page-sniffing service.
QString sniffHost();
/// The developer key sent with the statistics ("ak").
QString developerKey();

/// Gives the engine's HTTP inputs the own-source prefixes, the extra CA file and the no-range prefix of the
/// deployment, each only where the app has not set its own. Called at every session start.
void applyToInputs();

} // namespace player::deployment
