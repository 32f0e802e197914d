#pragma once
/// The usage counts and statistics events that the creation screens send.

#include <QString>

namespace creationlog {

inline const char* const LoginUserConvert = "ZQLog_LoginUser_Convert";
inline const char* const UnloginUserConvert = "ZQLog_UnloginUser_Convert";
inline const char* const VideoPublish = "ZQLog_Video_Publish";

/// Adds `count` to a usage-log key for a source.
void count(const QString& key, const QString& source, int count = 1);
/// Counts under the logged-in key, only while a user is logged in.
void countWhenLoggedIn(const QString& source);
/// A statistics event with its label.
void event(const QString& eventId, const QString& label);

} // namespace creationlog
