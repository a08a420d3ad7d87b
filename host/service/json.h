#pragma once
// Records crossing to the page and into files keep their key order.
#include <nlohmann/json.hpp>

namespace pavu {
using Json = nlohmann::ordered_json;
}
