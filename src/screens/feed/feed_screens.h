#pragma once
/// Puts the feed's screens where the app shows them: the hot feed and the user's page into the home screen, and
/// the toasts, sheets, login and full-screen player the feed core asks for.

/// Installs both into the current registry; the app calls it before the home screen loads.
void installFeedScreens();
