// Steps that act on what was drawn: a click on a text the last frame showed, so that a
// scenario picks a popup button or a menu item by the words a user reads.
#include "xpsim/scenario.h"
#include "xpsim/sim.h"

namespace xpsim {
namespace {

// Inside the glyphs' cell: text is drawn from its baseline up.
constexpr int kIntoTextX = 1;
constexpr int kIntoTextY = 4;

std::string Shown() {
  std::string s;
  for (const DrawnText& t : DrawnTexts()) s += (s.empty() ? "\"" : ", \"") + t.text + "\"";
  return s.empty() ? "no text" : s;
}

void Register() {
  RegisterStep("click drawn", "click drawn <text>   mouse down and up on the text drawn last in the last frame that is exactly <text>",
               [](StepContext& ctx) {
                 if (ctx.args.size() != 1) {
                   ctx.error = "wrong number of words after the step (see xpov-sim --help)";
                   return false;
                 }
                 if (!RequirePlugin(ctx)) return false;
                 const std::vector<DrawnText> texts = DrawnTexts();
                 // The last drawn lies on top.
                 for (auto t = texts.rbegin(); t != texts.rend(); ++t) {
                   if (t->text != ctx.args[0]) continue;
                   const int x = t->x + kIntoTextX, y = t->y + kIntoTextY;
                   MouseDown(x, y);
                   MouseUp(x, y);
                   *ctx.out << "      clicked at " << x << "," << y << "\n";
                   return true;
                 }
                 ctx.error = "expected text \"" + ctx.args[0] + "\" drawn in the last frame to click, saw " + Shown();
                 return false;
               });
}

const bool registered = (Register(), true);

}  // namespace
}  // namespace xpsim
