#pragma once

// An answer's data as ordered JSON, read again from the body as it came:
// the parsed data sorts keys and spells 30.0 as 30, which matters to records
// that are compared or sent back.

#include "core/shared/services/api/api_response.h"
#include "core/shared/utils/ordered_json.h"

// The envelope's "data" (or the whole object of a bare answer); an empty
// object when there is none. An offline copy, which keeps no body, falls
// back to the parsed data.
OrderedJson apiOrderedData(const ApiResponse& response);
