/*
 * Expands the function list into a table indexed by id and translates between those ids and the
 * texts that name them.
 */
#include "bindings/catalogue.h"

#include <cstring>

namespace xpov {

#define XPOV_DISPLAY_ROW(name) {#name, "_FUNC_" #name, name},
#define XPOV_PLAIN_ROW(name) {#name, nullptr, name},
const FunctionRow kFunctionCatalogue[kFunctionCount] = {
    XPOV_FUNCTION_ROWS(XPOV_DISPLAY_ROW, XPOV_PLAIN_ROW)};
#undef XPOV_DISPLAY_ROW
#undef XPOV_PLAIN_ROW

FunctionId lookupFunctionId(const char* text) {
  if (text == nullptr) return NADA;
  for (const FunctionRow& row : kFunctionCatalogue) {
    if (std::strcmp(row.name, text) == 0) return static_cast<FunctionId>(row.id);
    // The alias may stand anywhere in the text; the first row in table order that matches either
    // way wins.
    if (row.alias != nullptr && std::strstr(text, row.alias) != nullptr)
      return static_cast<FunctionId>(row.id);
  }
  return NADA;
}

const char* functionName(int id) {
  if (id < 0 || id >= kFunctionCount) return "";
  // Indexes directly, so the rows must stand in id order.
  return kFunctionCatalogue[id].name;
}

}  // namespace xpov
