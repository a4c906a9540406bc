// The envelope of every JSON answer of the site's API (the update manifest excepted).
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <tuple>

#include "models/record.hpp"

namespace launcher {

template <class T>
struct ApiResponse {
  std::uint16_t status = 0;  // read and range-checked, never judged: the HTTP status decides
  std::string message;
  std::optional<T> data;  // absent when missing or null
};

template <class T>
struct RecordSpec<ApiResponse<T>> {
  static constexpr std::string_view name = "ApiResponse";
  static constexpr auto fields = std::make_tuple(field("status", &ApiResponse<T>::status),
                                                 field("message", &ApiResponse<T>::message),
                                                 field("data", &ApiResponse<T>::data));
};

}  // namespace launcher
