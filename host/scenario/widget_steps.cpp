// Scenario steps for widget windows: close a window by its close box, pick an item of
// one of XPOV's popup buttons, drag a slider, and check what a popup or slider holds.
// A widget is found beside the caption that names its row ("beside \"Button 1\"": the
// nearest widget of its kind to the right of that caption, on the same line) or at a
// point ("at 600 515").
//
// XPOV's popup buttons are custom widgets whose descriptor is a ";"-separated item list;
// property 1800 is the current item and message 1800 (param1 the button, param2 the
// item) goes up the parent chain when the user picks one. "pick item" does what the
// button does after a pick in its menu; the menu itself is the button's business.
#include <algorithm>
#include <cstdint>
#include <optional>
#include <sstream>

#include "sdk/xplm.h"
#include "xpsim/scenario.h"
#include "xpsim/sim.h"

namespace xpsim {
namespace {

// The code adds seven steps to the scenario runner while the program's static data is being
// initialised. A step reads its words from the StepContext, finds its widget in a list taken from
// Widgets() and reports failure by setting ctx.error and returning false. The word index i carries
// the parse along: TakeWidget moves it past the words it used, and the step then checks what is
// left. The steps that act on a window need a plugin and ask RequirePlugin first, while the expect
// steps go straight to the widgets. Values are read through the widget's id, so they are current
// even though the list is a copy.
constexpr int kPopupCurrentItem = 1800;
constexpr int kPopupItemPicked = 1800;

// Returning false lets a step end with "return Fail(...)" or chain it as "condition || Fail(...)",
// where the error is set just when the condition does not hold.
bool Fail(StepContext& ctx, std::string why) {
  ctx.error = std::move(why);
  return false;
}

std::string Q(const std::string& s) { return "\"" + s + "\""; }

// Items of a popup's list: a ";" that ends the text starts no item.
std::vector<std::string> Items(const std::string& list) {
  // Empty items in the middle are kept, so a position here is the index the popup uses: "A;;B"
  // gives "A", "" and "B" at 0, 1 and 2, while "A;B;" gives two items and an empty text gives
  // none.
  std::vector<std::string> items;
  size_t start = 0;
  while (start < list.size()) {
    const size_t end = list.find(';', start);
    items.push_back(list.substr(start, end == std::string::npos ? std::string::npos : end - start));
    if (end == std::string::npos) break;
    start = end + 1;
  }
  return items;
}

// Builds the list for an error message. The length is tested before an item is added, so the last
// one may run past 400 characters; the dots follow once that length is reached.
std::string ItemsSeen(const std::vector<std::string>& items) {
  std::string s;
  for (size_t i = 0; i < items.size() && s.size() < 400; ++i) s += (i ? ", " : "") + Q(items[i]);
  if (s.size() >= 400) s += ", ...";
  return items.empty() ? "no items" : s;
}

// Whether two widgets share some height. Widget y grows upward, so top is the larger number, and
// touching edges count: a caption from 500 to 520 overlaps a slider from 520 to 540.
bool Overlap(const WidgetInfo& a, const WidgetInfo& b) { return a.bottom <= b.top && b.bottom <= a.top; }

// Takes "beside <caption>" or "at <x> <y>" from args[i...] and finds a shown widget of
// the class (-1 custom). When none of that kind is there, *missing (if given) is set.
bool TakeWidget(StepContext& ctx, size_t& i, int widgetClass, const char* kind, WidgetInfo& out,
                bool* missing = nullptr) {
  // Cleared first, so a wrong word or an unknown caption leaves it false. "expect no slider" needs
  // that to tell a real absence from a step that could not be understood.
  if (missing) *missing = false;
  const std::vector<WidgetInfo> all = Widgets();
  auto ofKind = [&](const WidgetInfo& w) { return w.shown && w.widgetClass == widgetClass; };
  if (i + 1 < ctx.args.size() && ctx.args[i] == "beside") {
    const std::string caption = ctx.args[i + 1];
    // The index moves before the search, so the caller can still check the words that follow when
    // no widget is found.
    i += 2;
    std::string captions;
    for (const WidgetInfo& c : all) {
      if (!c.shown || c.widgetClass != xpWidgetClass_Caption) continue;
      if (c.descriptor != caption) {
        // Other captions are gathered for the message at the end, which helps when the wanted text
        // is slightly off; collecting stops after about 400 characters.
        if (!c.descriptor.empty() && captions.size() < 400) captions += (captions.empty() ? "" : ", ") + Q(c.descriptor);
        continue;
      }
      // The widget must start at or past the caption's right edge, and the smallest left wins.
      // With a caption ending at 200 and sliders starting at 210 and 300, the one at 210 is taken;
      // on a tie the first in the list stays.
      std::optional<WidgetInfo> best;
      for (const WidgetInfo& w : all)
        if (ofKind(w) && w.left >= c.right && Overlap(w, c) && (!best || w.left < best->left)) best = w;
      // The first shown caption with the text decides. A second caption with the same text is not
      // tried when nothing stands beside this one.
      if (!best) {
        if (missing) *missing = true;
        return Fail(ctx, std::string("no ") + kind + " beside the caption " + Q(caption));
      }
      out = *best;
      return true;
    }
    // missing stays false here: without the caption there is no row to look in, so nothing is
    // known about the widget.
    return Fail(ctx, "no caption " + Q(caption) + " is shown (shown: " + (captions.empty() ? "none" : captions) + ")");
  }
  if (i + 2 < ctx.args.size() && ctx.args[i] == "at") {
    long x = 0, y = 0;
    if (!ParseInt(ctx, ctx.args[i + 1], x) || !ParseInt(ctx, ctx.args[i + 2], y)) return false;
    i += 3;
    // Edges belong to the widget, and each match replaces the one before, so among overlapping
    // widgets of the kind the last in the list is taken.
    std::optional<WidgetInfo> last;
    for (const WidgetInfo& w : all)
      if (ofKind(w) && x >= w.left && x <= w.right && y >= w.bottom && y <= w.top) last = w;
    if (!last) {
      if (missing) *missing = true;
      return Fail(ctx, std::string("no ") + kind + " is shown at " + std::to_string(x) + "," + std::to_string(y));
    }
    out = *last;
    return true;
  }
  return Fail(ctx, "expected 'beside <caption>' or 'at <x> <y>'");
}

// Succeeds when i has reached the end exactly, so leftover words fail the step instead of being
// ignored.
bool End(StepContext& ctx, size_t i) {
  return i == ctx.args.size() || Fail(ctx, "unexpected words at the end (see xpov-sim --help)");
}

// With a null exists flag the caller sees just the value; code that must tell an absent property
// from a zero one has to call XPGetWidgetProperty itself, as "pick item" does.
intptr_t Property(const WidgetInfo& w, int property) { return XPGetWidgetProperty(w.id, property, nullptr); }

// Slider geometry as the simulated scroll bar reads the mouse: the track spans the
// widget, minimum at the left (bottom for a vertical one).
struct Track {
  bool horizontal;
  // a and z are the pixel ends of the track along the drag direction, and across is the fixed
  // coordinate on the other axis, halfway through the widget.
  int a, z, across;
  // TrackOf makes sure that lo <= hi, which At and the clamp in "slide" rely on.
  intptr_t lo, hi;
  // Maps a value to its pixel, rounded to the nearest by adding half the divisor before dividing.
  // For a track from 100 to 200 with values 0 to 3, value 1 gives 100 + 203 / 6 = 133 and value 2
  // gives 100 + 403 / 6 = 167.
  int At(intptr_t v) const {
    // A slider with a single value would otherwise divide by zero.
    if (hi == lo) return a;
    return a + static_cast<int>((2 * (v - lo) * (z - a) + (hi - lo)) / (2 * (hi - lo)));
  }
};

Track TrackOf(const WidgetInfo& w) {
  Track t{};
  // The longer side gives the direction; a square widget counts as horizontal.
  t.horizontal = w.right - w.left >= w.top - w.bottom;
  t.a = t.horizontal ? w.left : w.bottom;
  t.z = t.horizontal ? w.right : w.top;
  t.across = t.horizontal ? (w.top + w.bottom) / 2 : (w.left + w.right) / 2;
  t.lo = Property(w, xpProperty_ScrollBarMin);
  // A maximum below the minimum is raised to it, because std::clamp is undefined when its bounds
  // are reversed.
  t.hi = std::max(t.lo, Property(w, xpProperty_ScrollBarMax));
  return t;
}

void Register() {
  RegisterStep("close window", "close window <title>   clicks the close box of the main window with that title",
               [](StepContext& ctx) {
    if (ctx.args.size() != 1) return Fail(ctx, "usage: close window <title>");
    if (!RequirePlugin(ctx)) return false;
    for (const WidgetInfo& w : Widgets()) {
      // The title must match the whole descriptor, and the window must be a shown root widget. The
      // first match decides the result, even if a later window has the same title.
      if (!w.shown || !w.root || w.widgetClass != xpWidgetClass_MainWindow || w.descriptor != ctx.args[0]) continue;
      if (!Property(w, xpProperty_MainWindowHasCloseBoxes)) return Fail(ctx, "the window " + Q(w.descriptor) + " has no close box");
      // The click lands 4 units inside the top right corner: for a window whose right is 500 and
      // top is 400, at 496,396. Press and release use the same point, so it is a click and not a
      // drag.
      MouseDown(w.right - 4, w.top - 4);
      MouseUp(w.right - 4, w.top - 4);
      *ctx.out << "      clicked the close box of " << Q(w.descriptor) << "\n";
      return true;
    }
    return Fail(ctx, "no main window " + Q(ctx.args[0]) + " is shown");
  });

  RegisterStep("pick item", "pick item <text> beside <caption> | at <x> <y>   (an item of a popup button,\n"
               "    as the button does after a pick in its menu)", [](StepContext& ctx) {
    if (ctx.args.empty()) return Fail(ctx, "usage: pick item <text> beside <caption> | at <x> <y>");
    if (!RequirePlugin(ctx)) return false;
    // Word 0 is the item text, so the place starts at word 1.
    size_t i = 1;
    WidgetInfo w{};
    if (!TakeWidget(ctx, i, -1, "popup button", w) || !End(ctx, i)) return false;
    // A button without the enabled property counts as enabled. It is refused just when the
    // property exists and is 0, hence the separate flag.
    int exists = 0;
    if (XPGetWidgetProperty(w.id, xpProperty_Enabled, &exists) == 0 && exists)
      return Fail(ctx, "the popup button is disabled");
    const std::vector<std::string> items = Items(w.descriptor);
    // The text must equal the whole item. If the list holds it twice, the first position is
    // picked.
    auto it = std::find(items.begin(), items.end(), ctx.args[0]);
    if (it == items.end()) return Fail(ctx, "no item " + Q(ctx.args[0]) + " in the popup (items: " + ItemsSeen(items) + ")");
    // A lone "-" and any item starting with "(" are in the list but are refused. The test comes
    // after the lookup, so a text that is not in the list is reported as missing instead.
    if (ctx.args[0] == "-" || ctx.args[0].rfind('(', 0) == 0) return Fail(ctx, "the item " + Q(ctx.args[0]) + " cannot be picked");
    const intptr_t index = it - items.begin();
    // The property is set before the message goes out, so a handler that asks the button for its
    // current item already gets the new one. Picking "B" from "A;B;C" stores 1.
    XPSetWidgetProperty(w.id, kPopupCurrentItem, index);
    // An unhandled message does not fail the step; it is just noted in the output.
    const int handled = XPSendMessageToWidget(w.id, kPopupItemPicked, xpMode_UpChain, reinterpret_cast<intptr_t>(w.id), index);
    *ctx.out << "      picked item " << index << " " << Q(ctx.args[0]) << (handled ? "" : " (nobody took the message)") << "\n";
    return true;
  });

  RegisterStep("expect item", "expect item <text> beside <caption> | at <x> <y>   (the popup button's current item)",
               [](StepContext& ctx) {
    if (ctx.args.empty()) return Fail(ctx, "usage: expect item <text> beside <caption> | at <x> <y>");
    size_t i = 1;
    WidgetInfo w{};
    if (!TakeWidget(ctx, i, -1, "popup button", w) || !End(ctx, i)) return false;
    const std::vector<std::string> items = Items(w.descriptor);
    const intptr_t current = Property(w, kPopupCurrentItem);
    // The index comes from the widget and may lie outside the list, for example -1 with nothing
    // chosen. Then the message shows the raw index instead of reading past the items.
    const std::string seen = current >= 0 && current < static_cast<intptr_t>(items.size())
                                 ? Q(items[static_cast<size_t>(current)])
                                 : "no item (index " + std::to_string(current) + ")";
    if (current >= 0 && current < static_cast<intptr_t>(items.size()) && items[static_cast<size_t>(current)] == ctx.args[0])
      return true;
    return Fail(ctx, "expected the current item " + Q(ctx.args[0]) + ", saw " + seen);
  });

  RegisterStep("expect items", "expect items <list> beside <caption> | at <x> <y>   (the popup button's whole list)",
               [](StepContext& ctx) {
    if (ctx.args.empty()) return Fail(ctx, "usage: expect items <list> beside <caption> | at <x> <y>");
    size_t i = 1;
    WidgetInfo w{};
    if (!TakeWidget(ctx, i, -1, "popup button", w) || !End(ctx, i)) return false;
    // The raw text is compared, so order and a closing ";" matter: "A;B" and "A;B;" differ here
    // although Items splits both alike.
    return w.descriptor == ctx.args[0] || Fail(ctx, "expected the list " + Q(ctx.args[0]) + ", saw " + Q(w.descriptor));
  });

  RegisterStep("slide", "slide beside <caption> | at <x> <y> to <value>   (drags a slider with the mouse, one\n"
               "    step at a time)", [](StepContext& ctx) {
    if (!RequirePlugin(ctx)) return false;
    size_t i = 0;
    WidgetInfo w{};
    if (!TakeWidget(ctx, i, xpWidgetClass_ScrollBar, "slider", w)) return false;
    long target = 0;
    // The count is tested first, so the two reads after it stay within args. Exactly "to" and a
    // number must follow the place.
    if (i + 2 != ctx.args.size() || ctx.args[i] != "to" || !ParseInt(ctx, ctx.args[i + 1], target))
      return Fail(ctx, "expected 'to <value>' after the slider");
    const Track t = TrackOf(w);
    // Refused before the mouse is pressed, so a bad target leaves the slider as it was.
    if (target < t.lo || target > t.hi)
      return Fail(ctx, "the slider goes from " + std::to_string(t.lo) + " to " + std::to_string(t.hi));
    // Puts the coordinates in x, y order for either direction, so the code below can work in
    // slider values alone.
    auto point = [&](intptr_t v, bool (*fn)(int, int)) {
      const int along = t.At(v);
      return t.horizontal ? fn(along, t.across) : fn(t.across, along);
    };
    // The drag starts where the slider stands; the clamp keeps the press on the track if the
    // stored position is outside the range.
    intptr_t v = std::clamp(Property(w, xpProperty_ScrollBarSliderPosition), t.lo, t.hi);
    point(v, MouseDown);
    // Each value on the way gets its own drag: from 3 to 6 the mouse visits 4, 5 and 6. If the
    // slider is already at the target, just the press and release are sent.
    while (v != target) {
      v += target > v ? 1 : -1;
      point(v, MouseDrag);
    }
    point(v, MouseUp);
    // The position is read back, since the widget or its plugin may have answered the mouse
    // differently; this value decides the result, not the place of the mouse.
    const intptr_t now = Property(w, xpProperty_ScrollBarSliderPosition);
    *ctx.out << "      slid to " << now << "\n";
    return now == target || Fail(ctx, "expected the slider at " + std::to_string(target) + ", saw " + std::to_string(now));
  });

  RegisterStep("expect slider", "expect slider beside <caption> | at <x> <y> <value>", [](StepContext& ctx) {
    size_t i = 0;
    WidgetInfo w{};
    if (!TakeWidget(ctx, i, xpWidgetClass_ScrollBar, "slider", w)) return false;
    long want = 0;
    if (i + 1 != ctx.args.size() || !ParseInt(ctx, ctx.args[i], want)) return Fail(ctx, "expected the value after the slider");
    const intptr_t now = Property(w, xpProperty_ScrollBarSliderPosition);
    return now == want || Fail(ctx, "expected the slider at " + std::to_string(want) + ", saw " + std::to_string(now));
  });

  RegisterStep("expect no slider", "expect no slider beside <caption> | at <x> <y>   (none shown there)", [](StepContext& ctx) {
    size_t i = 0;
    WidgetInfo w{};
    bool missing = false;
    if (TakeWidget(ctx, i, xpWidgetClass_ScrollBar, "slider", w, &missing))
      return Fail(ctx, "expected no slider, saw one at " + std::to_string(w.left) + "," + std::to_string(w.top));
    // The lookup failed for another reason, such as an unknown caption, and the error it set must
    // stand.
    if (!missing) return false;
    // TakeWidget reported the absence as an error, but here it is the wanted result, so the text
    // is removed before the remaining words are checked.
    ctx.error.clear();
    return End(ctx, i);
  });
}

// The comma expression runs Register for its effect and yields true, so defining this constant is
// what adds the steps; no other code has to call Register.
const bool registered = (Register(), true);

}  // namespace
}  // namespace xpsim
