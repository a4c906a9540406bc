// The site's session records (snake_case) and the account commands' answers to the page
// (camelCase, every key always written).
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <tuple>

#include "models/record.hpp"

namespace launcher {

// Serves twice: as the payload of a login answer, where only the user name is used, and nested in
// RemoteAuthSession.
struct RemoteAuthUser {
  std::optional<std::string> username;
  std::optional<std::string> email;
  std::optional<std::int32_t> playpoints;
  std::string provider;
};

// A session without a user is still a complete answer: its other two fields reach the page either
// way.
struct RemoteAuthSession {
  std::optional<RemoteAuthUser> user;  // absent: nobody signed in
  std::string logout_url;
  std::string registration_type;
};

struct RemoteOneTimeKey {
  std::string one_time_key;
  std::string created_at;  // carried as text, never parsed
  std::string expires_at;
};

// Holds the site's user name or, when the answer has none, the trimmed name the player typed.
struct LauncherLoginResult {
  std::string display_name;
};

// Has the fields of RemoteAuthUser, but `username` may be the stored login name, so the two can
// differ for the same user.
struct LauncherAuthUser {
  std::optional<std::string> username;
  std::optional<std::string> email;
  std::optional<std::int32_t> playpoints;
  std::string provider;
};

// map_auth_session fills this by position, so a change of field order here needs the same change
// there.
struct LauncherAuthSession {
  std::optional<LauncherAuthUser> user;
  std::string logout_url;
  std::string registration_type;
  // Carries the launcher's own current error next to a valid session; a failed session request
  // gives a failed Result instead and no record.
  std::optional<std::string> error_message;
  // True only when cookies were stored before the request and the site then named no user.
  bool session_expired = false;
};

// Also filled by position, with the strings moved out of RemoteOneTimeKey in the same order.
struct LauncherOneTimeKey {
  std::string one_time_key;
  std::string created_at;
  std::string expires_at;
};

// Each entry ties a key of the wire format to a member. The key is separate text, so renaming a
// member leaves the format alone, while changing the text changes what is read or written.
template <>
struct RecordSpec<RemoteAuthUser> {
  static constexpr std::string_view name = "RemoteAuthUser";
  static constexpr auto fields = std::make_tuple(field("username", &RemoteAuthUser::username),
                                                 field("email", &RemoteAuthUser::email),
                                                 field("playpoints", &RemoteAuthUser::playpoints),
                                                 field("provider", &RemoteAuthUser::provider));
};

// The `user` entry nests another record, whose spec stands above because a specialization must be
// declared before its first use.
template <>
struct RecordSpec<RemoteAuthSession> {
  static constexpr std::string_view name = "RemoteAuthSession";
  static constexpr auto fields = std::make_tuple(
      field("user", &RemoteAuthSession::user), field("logout_url", &RemoteAuthSession::logout_url),
      field("registration_type", &RemoteAuthSession::registration_type));
};

template <>
struct RecordSpec<RemoteOneTimeKey> {
  static constexpr std::string_view name = "RemoteOneTimeKey";
  static constexpr auto fields =
      std::make_tuple(field("one_time_key", &RemoteOneTimeKey::one_time_key),
                      field("created_at", &RemoteOneTimeKey::created_at),
                      field("expires_at", &RemoteOneTimeKey::expires_at));
};

template <>
struct RecordSpec<LauncherLoginResult> {
  static constexpr std::string_view name = "LauncherLoginResult";
  static constexpr auto fields =
      std::make_tuple(field("displayName", &LauncherLoginResult::display_name));
};

template <>
struct RecordSpec<LauncherAuthUser> {
  static constexpr std::string_view name = "LauncherAuthUser";
  static constexpr auto fields = std::make_tuple(field("username", &LauncherAuthUser::username),
                                                 field("email", &LauncherAuthUser::email),
                                                 field("playpoints", &LauncherAuthUser::playpoints),
                                                 field("provider", &LauncherAuthUser::provider));
};

// As with the site's session, the nested user's spec has to come first.
template <>
struct RecordSpec<LauncherAuthSession> {
  static constexpr std::string_view name = "LauncherAuthSession";
  static constexpr auto fields =
      std::make_tuple(field("user", &LauncherAuthSession::user),
                      field("logoutUrl", &LauncherAuthSession::logout_url),
                      field("registrationType", &LauncherAuthSession::registration_type),
                      field("errorMessage", &LauncherAuthSession::error_message),
                      field("sessionExpired", &LauncherAuthSession::session_expired));
};

// The same three strings as RemoteOneTimeKey under other keys: what arrives as created_at leaves
// as createdAt, which is why one record cannot serve both sides.
template <>
struct RecordSpec<LauncherOneTimeKey> {
  static constexpr std::string_view name = "LauncherOneTimeKey";
  static constexpr auto fields =
      std::make_tuple(field("oneTimeKey", &LauncherOneTimeKey::one_time_key),
                      field("createdAt", &LauncherOneTimeKey::created_at),
                      field("expiresAt", &LauncherOneTimeKey::expires_at));
};

}  // namespace launcher
