/*
 * Re-reads the raw body with the order-keeping parser and uses the already parsed data only as a
 * fallback.
 */
#include "core/shared/services/api/api_ordered_data.h"

#include <optional>

OrderedJson apiOrderedData(const ApiResponse& response) {
  if (!response.body.isEmpty()) {
    const std::optional<OrderedJson> parsed = OrderedJsonIo::parse(response.body);
    if (parsed && parsed->is_object()) {
      if (!parsed->contains("success")) return *parsed;
      const auto data = parsed->find("data");
      if (data != parsed->end() && data->is_object()) return *data;
      if (data == parsed->end() || data->is_null()) return OrderedJson::object();
    }
  }
  // Also reached when "data" is a list or a scalar, which response.data holds under "value".
  return response.data ? OrderedJsonIo::fromQJson(*response.data) : OrderedJson::object();
}
