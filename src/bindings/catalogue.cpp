/*
 * Expands the shared row list into the name table and searches it in two ways. Exact lookup turns
 * stored text into an id, while the nearest-name search measures a bounded edit distance to offer
 * suggestions for text that matched nothing.
 */
#include "bindings/catalogue.h"

#include <cstring>
#include <string_view>

namespace xpov {

// Name, alias and id come from one token, so they cannot drift apart.
#define XPOV_DISPLAY_ROW(name) {#name, "_FUNC_" #name, name},
#define XPOV_PLAIN_ROW(name) {#name, nullptr, name},
const FunctionRow kFunctionCatalogue[kFunctionCount] = {
    XPOV_FUNCTION_ROWS(XPOV_DISPLAY_ROW, XPOV_PLAIN_ROW)};
#undef XPOV_DISPLAY_ROW
#undef XPOV_PLAIN_ROW

// NADA is also the answer for the text "NADA", so the result alone does not tell a failed lookup
// from that name.
FunctionId lookupFunctionId(const char* text) {
  if (text == nullptr) return NADA;
  for (const FunctionRow& row : kFunctionCatalogue) {
    if (std::strcmp(row.name, text) == 0) return static_cast<FunctionId>(row.id);
    if (row.alias != nullptr && std::strstr(text, row.alias) != nullptr)
      return static_cast<FunctionId>(row.id);
  }
  return NADA;
}

const char* functionName(int id) {
  if (id < 0 || id >= kFunctionCount) return "";
  return kFunctionCatalogue[id].name;
}

namespace {

// Names and mistyped values are short; a longer text is near no name.
constexpr int kMaxNearLength = 48;

char Folded(char c) {
  if (c >= 'a' && c <= 'z') return static_cast<char>(c - 'a' + 'A');
  return c == '-' || c == ' ' ? '_' : c;
}

// Edits between a and b (adjacent swaps count one), or limit + 1 once it is beyond limit.
int EditDistance(std::string_view a, std::string_view b, int limit) {
  const int n = static_cast<int>(a.size()), m = static_cast<int>(b.size());
  if (n - m > limit || m - n > limit) return limit + 1;
  // A swap looks two rows back, so three rows used in rotation are enough: for i = 4 they are 1
  // (this), 0 (up) and 2 (upUp).
  int rows[3][kMaxNearLength + 1];  // the last two rows and this one
  for (int j = 0; j <= m; ++j) rows[0][j] = j;
  for (int i = 1; i <= n; ++i) {
    int* row = rows[i % 3];
    const int* up = rows[(i + 2) % 3];
    const int* upUp = rows[(i + 1) % 3];
    row[0] = i;
    int best = row[0];
    for (int j = 1; j <= m; ++j) {
      const int change = Folded(a[i - 1]) == Folded(b[j - 1]) ? 0 : 1;
      int d = up[j - 1] + change;
      if (up[j] + 1 < d) d = up[j] + 1;
      if (row[j - 1] + 1 < d) d = row[j - 1] + 1;
      if (i > 1 && j > 1 && Folded(a[i - 1]) == Folded(b[j - 2]) &&
          Folded(a[i - 2]) == Folded(b[j - 1]) && upUp[j - 2] + 1 < d)
        d = upUp[j - 2] + 1;
      row[j] = d;
      if (d < best) best = d;
    }
    // Later rows cannot fall below this row's minimum, so the rest need not be computed.
    if (best > limit) return limit + 1;
  }
  return rows[n % 3][m];
}

}  // namespace

int nearestNames(const char* text, const char* const* names, int nameCount, const char** out,
                 int maxCount) {
  if (text == nullptr || names == nullptr || out == nullptr || maxCount <= 0) return 0;
  const std::string_view typed(text);
  // EditDistance's fixed rows hold at most kMaxNearLength characters, so longer text must stop
  // here.
  if (typed.empty() || typed.size() > kMaxNearLength) return 0;
  int count = 0, nearest = kMaxNearLength;
  for (int i = 0; i < nameCount; ++i) {
    const std::string_view name(names[i] ? names[i] : "");
    if (name.empty() || name.size() > kMaxNearLength) continue;
    int allowed = static_cast<int>(name.size()) / 3;
    // DE_ICE has 6 letters and allows 2 edits; a two-letter name would still allow 1.
    allowed = allowed < 1 ? 1 : allowed > 3 ? 3 : allowed;
    const int d = EditDistance(typed, name, allowed < nearest ? allowed : nearest);
    if (d > allowed || d > nearest) continue;
    // A strictly closer name discards those collected so far; equal distances are appended.
    if (d < nearest) count = 0;
    nearest = d;
    if (count < maxCount) out[count++] = names[i];
  }
  return count;
}

int nearestFunctionNames(const char* text, const char** out, int maxCount) {
  // Built once, on the first call.
  static const auto kNames = [] {
    struct Names {
      const char* names[kFunctionCount];
      int count = 0;
    } n;
    for (const FunctionRow& row : kFunctionCatalogue)
      if (isDisplayFunction(row.id) || isSwitchFunction(row.id) || isLeverFunction(row.id))
        n.names[n.count++] = row.name;
    return n;
  }();
  return nearestNames(text, kNames.names, kNames.count, out, maxCount);
}

}  // namespace xpov
