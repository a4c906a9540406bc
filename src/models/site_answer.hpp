// The standard way a site answer becomes a value or a message: send error, the caller's head
// step, body read and envelope parse (before any look at the status), HTTP status (the
// envelope's message), the caller's success step, missing data, data.
#pragma once

#include <functional>
#include <string_view>

#include "http/http_client.hpp"
#include "lib/text_excerpt.hpp"
#include "models/api_response.hpp"

namespace launcher {

struct SiteAnswerTexts {
  std::string_view send;          // followed by the HTTP client's text
  std::string_view parse;         // followed by the HTTP client's text
  std::string_view missing_data;  // the whole message
};

inline constexpr SiteAnswerTexts kLoginAnswerTexts{
    "Failed to reach login endpoint: ", "Failed to parse login response: ",
    "Login response is missing user data."};
inline constexpr SiteAnswerTexts kOneTimeKeyAnswerTexts{
    "Failed to reach one-time-key endpoint: ", "Failed to parse one-time-key response: ",
    "One-time-key response is missing data."};
inline constexpr SiteAnswerTexts kClientManifestAnswerTexts{
    "Failed to load launcher client manifest: ",
    "Failed to parse launcher client manifest response: ",
    "Launcher client manifest response is missing data."};
inline constexpr SiteAnswerTexts kPatchListAnswerTexts{
    "Failed to load launcher patch list: ", "Failed to parse launcher patch list response: ",
    "Launcher patch list response is missing data."};
inline constexpr SiteAnswerTexts kClientArgsAnswerTexts{
    "Failed to load client args: ", "Failed to parse client args response: ",
    "Client args response is missing data."};

// Runs on the answer's head whatever its status (e.g. taking its cookies).
using SiteHeadStep = std::function<Result<void>(const HttpResponseHead&)>;
// Runs only after a success status, before the missing-data check.
using SiteSuccessStep = std::function<Result<void>()>;

// The HTTP client's text for a body that is not a readable envelope of the payload type.
inline constexpr std::string_view kUndecodableBodyText = "error decoding response body";

// The body read as an envelope of T; the failure text is the HTTP client's own (an unreadable
// body's reason, or kUndecodableBodyText followed by the reader's reason, so that a byte-order
// mark, deep nesting, a bound of the parser or a text too long for its field is named).
template <class T>
Result<ApiResponse<T>> read_envelope(const HttpResponse& response) {
  if (response.body_error) return fail(*response.body_error);
  auto parsed = parse_json_strict(response.body);
  if (!parsed) return fail(std::string(kUndecodableBodyText) + ": " + parsed.error());
  auto envelope = read_json_value<ApiResponse<T>>(*parsed);
  if (!envelope) return fail(std::string(kUndecodableBodyText) + ": " + envelope.error());
  return envelope;
}

template <class T>
Result<T> read_site_answer(Result<HttpResponse> sent, const SiteAnswerTexts& texts,
                           const SiteHeadStep& head_step = {},
                           const SiteSuccessStep& success_step = {}) {
  if (!sent) return fail(std::string(texts.send) + sent.error());
  const HttpResponse& response = *sent;
  if (head_step) LAUNCHER_TRY(head_step(response.head));
  auto envelope = read_envelope<T>(response);
  if (!envelope) return fail(std::string(texts.parse) + envelope.error());
  // The site's own words, whole within their cap: the page looks for phrases in them.
  if (!response.head.success()) return fail(excerpt(envelope->message, kSiteMessageBytes));
  if (success_step) LAUNCHER_TRY(success_step());
  if (!envelope->data) return fail(std::string(texts.missing_data));
  return std::move(*envelope->data);
}

}  // namespace launcher
